// SPDX-License-Identifier: GPL-3.0-or-later
// The test trees on Windows, made with the system's wide-character calls.
#include "TreeFixture.h"

#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>

namespace {

std::wstring Wide(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

// A full path as the system takes it at any length.
std::wstring Long(const std::string& path) { return L"\\\\?\\" + Wide(path); }

void MakeFolder(const std::string& path) {
  if (!CreateDirectoryW(Long(path).c_str(), nullptr)) throw std::runtime_error("cannot make folder " + path);
}

void MakeFile(const std::string& path) {
  HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make file " + path);
  DWORD written = 0;
  WriteFile(file, "x", 1, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

TreeFixture::TreeFixture(const std::vector<std::string>& entries) {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  std::string base = Narrow(temp);
  if (!base.empty() && base.back() == PathDelim) base.pop_back();
  std::random_device seed;
  root_ = base + PathDelim + "kd-tree-" + std::to_string(seed());
  MakeFolder(root_);
  for (const auto& entry : entries) Add(entry);
}

TreeFixture::~TreeFixture() {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(Long(root_)), ignored);
}

void TreeFixture::AddChain(int depth, const std::string& name, const std::string& fileName) {
  std::string path = root_;
  for (int i = 0; i < depth; ++i) MakeFolder(path += PathDelim + name);
  MakeFile(path + PathDelim + fileName);
}

void TreeFixture::AddFiles(const std::string& relative, int count, const std::string& prefix) {
  std::string folder = relative.empty() ? root_ : Path(relative);
  for (int i = 0; i < count; ++i) MakeFile(folder + PathDelim + prefix + std::to_string(i));
}

void TreeFixture::Add(const std::string& entry) {
  if (entry.size() < 3 || entry[1] != ' ') throw std::invalid_argument("bad entry: " + entry);
  std::string rest = entry.substr(2);
  switch (entry[0]) {
    case 'd': MakeFolder(Path(rest)); break;
    case 'f': MakeFile(Path(rest)); break;
    default: throw std::invalid_argument("entry not made on Windows: " + entry);
  }
}
