// SPDX-License-Identifier: GPL-3.0-or-later
#include "WideNames.h"

#include <windows.h>

#include <algorithm>

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::wstring SubfolderSystemFolder(std::string_view folder, std::string_view parent, std::wstring_view parentSystem,
                                   std::wstring_view lastName) {
  if (folder.size() <= parent.size() + 1 || !folder.starts_with(parent) || !folder.ends_with('\\')) return {};
  std::string_view name = folder.substr(parent.size(), folder.size() - parent.size() - 1);
  if (name.find('\\') != std::string_view::npos || name == "." || name == "..") return {};
  std::wstring system(parentSystem);
  system += !lastName.empty() && Narrow(lastName) == name ? std::wstring(lastName) : Widen(name);
  system += L'\\';
  return system;
}

namespace {

// Returns what GetFullPathNameW makes of path, which holds no name it could
// change (a drive, ".", "\\"): the current folder of a drive or of the
// process, or the root of the current drive. Empty when it fails.
std::wstring FullPathOf(const wchar_t* path) {
  const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  full.resize(GetFullPathNameW(path, needed, full.data(), nullptr));
  return full;
}

// Splits path, full and with '\' alone between its names, into its root
// (C:\ or \\server\share\, as the system is asked for it in the \\?\
// form) and the rest, its names.
std::wstring SplitRoot(std::wstring_view path, std::wstring_view& rest) {
  if (path.starts_with(L"\\\\")) {  // \\server\share\...
    std::size_t server = path.find(L'\\', 2);
    std::size_t share = server == std::wstring_view::npos ? server : path.find(L'\\', server + 1);
    std::wstring_view root = path.substr(2, share == std::wstring_view::npos ? std::wstring_view::npos : share - 2);
    rest = share == std::wstring_view::npos ? std::wstring_view() : path.substr(share + 1);
    std::wstring system = L"\\\\?\\UNC\\";
    return system.append(root).append(L"\\");
  }
  rest = path.size() > 3 ? path.substr(3) : std::wstring_view();
  std::wstring system = L"\\\\?\\";
  return system.append(path.substr(0, 2)).append(L"\\");
}

// Appends to system the names of rest, '\' after each, dropping "." and
// going up for "..", never above root, the length of system's root.
void AppendNames(std::wstring& system, std::size_t root, std::wstring_view rest) {
  while (!rest.empty()) {
    const std::size_t end = rest.find(L'\\');
    const std::wstring_view name = rest.substr(0, end);
    rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      if (system.size() > root) system.resize(system.find_last_of(L'\\', system.size() - 2) + 1);
      continue;
    }
    system.append(name).push_back(L'\\');
  }
}

}  // namespace

std::wstring FullSystemFolder(std::string_view folder) {
  std::wstring text = Widen(folder);
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) {
    if (!text.ends_with(L'\\')) text.push_back(L'\\');
    return text;
  }
  std::replace(text.begin(), text.end(), L'/', L'\\');
  // The start that holds no name the system would strip, made full by it.
  std::wstring absolute;
  std::wstring_view names = text;
  if (text.starts_with(L"\\\\")) {
    absolute = std::move(text);
    names = {};
  } else if (text.size() >= 2 && text[1] == L':') {
    const bool rooted = text.size() >= 3 && text[2] == L'\\';
    absolute = rooted ? text.substr(0, 3) : FullPathOf(text.substr(0, 2).c_str());
    names = std::wstring_view(text).substr(rooted ? 3 : 2);
  } else {
    absolute = FullPathOf(text.starts_with(L'\\') ? L"\\" : L".");
  }
  if (absolute.empty()) return {};
  if (!absolute.ends_with(L'\\')) absolute.push_back(L'\\');
  absolute.append(names);
  std::wstring_view rest;
  std::wstring system = SplitRoot(absolute, rest);
  AppendNames(system, system.size(), rest);
  return system;
}

namespace {

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Whether bytes hold, at at, the three-byte sequence of a surrogate.
bool SurrogateAt(std::string_view bytes, std::size_t at) {
  return at + 2 < bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xED &&
         (static_cast<unsigned char>(bytes[at + 1]) & 0xE0) == 0xA0;
}

}  // namespace

std::string SystemBytes(std::wstring_view name) {
  std::string bytes;
  bytes.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    char32_t c = name[i];
    if (IsHighSurrogate(c) && i + 1 < name.size() && IsLowSurrogate(name[i + 1]))
      c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
    AppendCodePoint(bytes, c);
  }
  return bytes;
}

std::wstring WideOfSystemBytes(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    i += length;
    if (c < 0x10000) {
      wide += static_cast<wchar_t>(c);
    } else {
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return wide;
}

std::string TextOfSystemBytes(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (SurrogateAt(bytes, i)) {
      text += "\xEF\xBF\xBD";
      i += 3;
    } else {
      text += bytes[i++];
    }
  }
  return text;
}
