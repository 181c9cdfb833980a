// SPDX-License-Identifier: GPL-3.0-or-later
#include "Volume.h"

#include "Finally.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// Returns text with the mount table's escapes ("\040" for a space, and so
// on for tab, line break and backslash) turned back into their characters.
std::string Unescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '7'; };
      if (digit(i + 1) && digit(i + 2) && digit(i + 3)) {
        plain.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
        i += 3;
        continue;
      }
    }
    plain.push_back(text[i]);
  }
  return plain;
}

// Returns the mount point a line of /proc/self/mountinfo gives: its fifth
// field; empty when it has none.
std::string MountPoint(std::string_view line) {
  std::size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    at = line.find(' ', at);
    if (at == std::string_view::npos) return {};
    ++at;
  }
  const std::size_t end = line.find(' ', at);
  return Unescaped(line.substr(at, end == std::string_view::npos ? line.size() - at : end - at));
}

// Returns the folder's text made absolute from the current folder, with a
// trailing delimiter.
std::string Absolute(std::string_view folder) {
  std::string absolute;
  if (!folder.starts_with('/')) {
    std::unique_ptr<char, decltype(&std::free)> current(getcwd(nullptr, 0), &std::free);
    if (current) absolute = current.get();
    absolute.push_back('/');
  }
  absolute.append(folder);
  if (!absolute.ends_with('/')) absolute.push_back('/');
  return absolute;
}

}  // namespace

std::string VolumeOf(std::string_view folder) {
  const std::string absolute = Absolute(folder);
  std::string volume = "/";
  std::unique_ptr<FILE, decltype(&std::fclose)> table(std::fopen("/proc/self/mountinfo", "re"), &std::fclose);
  if (!table) return volume;
  char* line = nullptr;
  std::size_t capacity = 0;
  Finally freeLine([&] { std::free(line); });
  for (ssize_t length; (length = getline(&line, &capacity, table.get())) > 0;) {
    std::string mount = MountPoint(std::string_view(line, static_cast<std::size_t>(length)));
    if (mount.empty()) continue;
    if (!mount.ends_with('/')) mount.push_back('/');
    if (mount.size() > volume.size() && absolute.starts_with(mount)) volume = std::move(mount);
  }
  return volume;
}
