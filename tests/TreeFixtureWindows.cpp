// SPDX-License-Identifier: GPL-3.0-or-later
// The test trees on Windows, made with the system's wide-character calls.
#include "TreeFixture.h"

#include "WideNames.h"

#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>

namespace {

// A full path as the system takes it at any length.
std::wstring Long(const std::string& path) { return L"\\\\?\\" + Widen(path); }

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

// The host path of a Windows path when running under Wine, which exports
// wine_get_unix_file_name; empty on Windows itself.
std::string HostPath(const std::string& path) {
  using Convert = char* (*)(const wchar_t*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return {};
  char* host = convert(Widen(path).c_str());
  if (!host) return {};
  std::string result(host);
  HeapFree(GetProcessHeap(), 0, host);
  return result;
}

// A symbolic link at path to target (relative to the link's folder, '/'
// between its names). Wine makes no links of its own, so there the host's
// ln makes one, which Wine shows as a reparse point with tag 0; Windows
// makes a real one, which needs the right to.
void MakeLink(const std::string& path, const std::string& target) {
  std::string hostPath = HostPath(path);
  if (hostPath.empty()) {
    std::wstring wideTarget = Widen(Native(target));
    if (!CreateSymbolicLinkW(Long(path).c_str(), wideTarget.c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
      throw std::runtime_error("cannot make link " + path);
    return;
  }
  std::wstring command = Widen("ln -s \"" + target + "\" \"" + hostPath + "\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    throw std::runtime_error("cannot start ln for " + path);
  // Wine gives a host program's handle no reliable exit code: the link
  // itself, once it shows, is the answer.
  WaitForSingleObject(process.hProcess, 5000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int tries = 0; tries < 50; ++tries) {
    DWORD attributes = GetFileAttributesW(Long(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return;
    Sleep(100);
  }
  throw std::runtime_error("cannot make link " + path);
}

// From this many files on, Wine's own calls are too slow to make them: each
// new name is looked for in the whole folder first, case aside.
constexpr int kManyFiles = 1000;

// Under Wine, makes the files prefix0 ... prefix<count - 1> in folder with
// the host's shell, one call for them all. Returns false, having made
// none, on Windows itself or when the shell cannot start.
bool MakeFilesOnHost(const std::string& folder, int count, const std::string& prefix) {
  const std::string hostFolder = HostPath(folder);
  if (hostFolder.empty()) return false;
  // Quoted as Wine splits a command line: \" inside quotes is a quote.
  std::wstring command = Widen("sh -c \"cd \\\"$0\\\" && i=0 && while [ $i -lt " + std::to_string(count) +
                               " ]; do echo x > \\\"$1$i\\\"; i=$((i+1)); done\" \"" + hostFolder + "\" \"" +
                               prefix + "\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // As for ln: the last file, once it shows, is the answer.
  const std::wstring last = Long(folder + PathDelim + prefix + std::to_string(count - 1));
  for (int tries = 0; tries < 1200; ++tries) {
    if (GetFileAttributesW(last.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  throw std::runtime_error("cannot make files in " + folder);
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
  if (count >= kManyFiles && MakeFilesOnHost(folder, count, prefix)) return;
  for (int i = 0; i < count; ++i) MakeFile(folder + PathDelim + prefix + std::to_string(i));
}

void TreeFixture::Add(const std::string& entry) {
  if (entry.size() < 3 || entry[1] != ' ') throw std::invalid_argument("bad entry: " + entry);
  std::string rest = entry.substr(2);
  switch (entry[0]) {
    case 'd': MakeFolder(Path(rest)); break;
    case 'f': MakeFile(Path(rest)); break;
    case 'l': {
      std::size_t arrow = rest.find(" -> ");
      if (arrow == std::string::npos) throw std::invalid_argument("bad link: " + entry);
      MakeLink(Path(rest.substr(0, arrow)), rest.substr(arrow + 4));
      break;
    }
    default: throw std::invalid_argument("bad entry: " + entry);
  }
}
