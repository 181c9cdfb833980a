// SPDX-License-Identifier: GPL-3.0-or-later
#include "Volume.h"

#include <cctype>

namespace {

// Returns the length of the share's part of a text after "\\": "server\share\".
std::size_t SharePart(std::string_view rest) {
  const std::size_t server = rest.find('\\');
  if (server == std::string_view::npos) return rest.size();
  const std::size_t share = rest.find('\\', server + 1);
  // In "server\share\dir" the backslashes are at 6 and 12, so the length is 13, delimiter
  // included.
  return share == std::string_view::npos ? rest.size() : share + 1;
}

}  // namespace

std::string VolumeOf(std::string_view folder) {
  std::string_view prefix;
  // Longest prefix first: "\\?\UNC\" also starts with the two shorter ones, and "\\?\D:\" tested
  // against "\\" first would pass for a share.
  if (folder.starts_with("\\\\?\\UNC\\")) prefix = folder.substr(0, 8);
  else if (folder.starts_with("\\\\?\\")) prefix = folder.substr(0, 4);
  else if (folder.starts_with("\\\\")) prefix = folder.substr(0, 2);
  const std::string_view rest = folder.substr(prefix.size());
  const bool share = prefix.size() == 2 || prefix.size() == 8;
  std::string volume(prefix);
  if (share) {
    volume.append(rest.substr(0, SharePart(rest)));
    // A text that ends at the server or share name has no delimiter yet.
    if (!volume.ends_with('\\')) volume.push_back('\\');
  } else if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    // Upper case gives "d:\x" and "D:\y" the same volume text.
    volume.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0]))));
    volume.append(":\\");
  } else {
    // Drops a "\\?\" already copied, so no drive gives "".
    volume.clear();
  }
  return volume;
}
