// SPDX-License-Identifier: GPL-3.0-or-later
#include "WideNames.h"

#include <windows.h>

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
