// SPDX-License-Identifier: GPL-3.0-or-later
#include "WideNames.h"

#include <windows.h>

// Converts Windows names between UTF-16 and two byte forms. Widen and Narrow go through the
// system's UTF-8 conversion, which cannot carry a lone surrogate. SystemBytes writes such a
// surrogate as a three-byte sequence instead, and WideOfSystemBytes turns those bytes back into
// the same units. TextOfSystemBytes makes plain UTF-8 of that form, at the price of the
// surrogates.
std::wstring Widen(std::string_view text) {
  // The system call reports length 0 as an error, so empty text must not reach it.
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

// Appends one folder name to parentSystem, which must already end in a backslash. For parent
// "C:\a\" and folder "C:\a\b\" the name is "b". Returns an empty string unless folder is parent,
// one plain name and a closing backslash.
std::wstring SubfolderSystemFolder(std::string_view folder, std::string_view parent, std::wstring_view parentSystem,
                                   std::wstring_view lastName) {
  // The size test comes first: it demands at least one character of name and keeps the subtraction
  // below from wrapping.
  if (folder.size() <= parent.size() + 1 || !folder.starts_with(parent) || !folder.ends_with('\\')) return {};
  std::string_view name = folder.substr(parent.size(), folder.size() - parent.size() - 1);
  if (name.find('\\') != std::string_view::npos || name == "." || name == "..") return {};
  std::wstring system(parentSystem);
  // Narrow replaces a lone surrogate by U+FFFD, which Widen cannot undo, so lastName is taken as
  // it is when it narrows to the same name.
  system += !lastName.empty() && Narrow(lastName) == name ? std::wstring(lastName) : Widen(name);
  system += L'\\';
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
  // ED followed by A0 to BF encodes D800 to DFFF; ED followed by 80 to 9F is an ordinary character
  // below them.
  return at + 2 < bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xED &&
         (static_cast<unsigned char>(bytes[at + 1]) & 0xE0) == 0xA0;
}

}  // namespace

std::string SystemBytes(std::wstring_view name) {
  std::string bytes;
  bytes.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    char32_t c = name[i];
    // A pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A
    // surrogate without its partner goes on unchanged and takes three bytes, D800 becoming ED A0
    // 80.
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
    // The lead byte alone decides the length and later bytes are not checked, so the input must be
    // in the form SystemBytes writes.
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
      // U+FFFD takes three bytes as well, so the text keeps the length of bytes.
      text += "\xEF\xBF\xBD";
      i += 3;
    } else {
      text += bytes[i++];
    }
  }
  return text;
}
