// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeFixture.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A folder refused with EACCES is given mode 0700 and tried once more. The first open does not
// follow links and fails on one with another error, so the chmod is not reached through a link.
// Returns a negative value on failure.
int OpenFolderAt(int dirFd, const char* name) {
  int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES && fchmodat(dirFd, name, 0700, 0) == 0)
    fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd;
}

// Unlinks every entry of the folder fd but its subfolders, whose names it
// returns.
std::vector<std::string> UnlinkAllButSubfolders(int fd) {
  std::vector<std::string> subfolders;
  // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate
  // and fd stays open for the caller's openat and unlinkat calls.
  DIR* dir = fdopendir(dup(fd));
  if (!dir) return subfolders;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A symbolic link to a folder has type DT_LNK, not DT_DIR, so the link itself is unlinked and
    // its target is left alone.
    if (entry->d_type != DT_DIR) unlinkat(fd, name.c_str(), 0);
    else subfolders.push_back(std::move(name));
  }
  closedir(dir);
  return subfolders;
}

// Removes the tree at root with two descriptors at a time, going down
// through each subfolder and back up through "..", so that neither depth
// nor unreadable folders stop it. Each folder is read once.
void RemoveTree(const std::string& root) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // left.back() belongs to the folder open as fd. left holds one list more than names, because the
  // root has a list but no name to be removed by.
  std::vector<std::vector<std::string>> left{UnlinkAllButSubfolders(fd)};  // subfolders to remove, per level
  std::vector<std::string> names;  // of the folders gone down into
  while (!left.back().empty() || !names.empty()) {
    if (left.back().empty()) {
      left.pop_back();
      // ".." is looked up from fd, so it must be opened before fd is closed. The emptied folder is
      // then removed by name from its parent: after a/b is done, fd becomes a and "b" is unlinked
      // there.
      int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      if (parent < 0) return;
      fd = parent;
      unlinkat(fd, names.back().c_str(), AT_REMOVEDIR);
      names.pop_back();
      continue;
    }
    std::string subfolder = std::move(left.back().back());
    left.back().pop_back();
    int inner = OpenFolderAt(fd, subfolder.c_str());
    if (inner < 0) {
      unlinkat(fd, subfolder.c_str(), AT_REMOVEDIR);  // what can be neither opened nor removed stays
      continue;
    }
    // Closing the outer folder before reading the inner one leaves room for the duplicate that
    // reading takes, keeping to two descriptors.
    close(fd);
    fd = inner;
    names.push_back(std::move(subfolder));
    left.push_back(UnlinkAllButSubfolders(fd));
  }
  close(fd);
  rmdir(root.c_str());
}

}  // namespace

TreeFixture::TreeFixture(const std::vector<std::string>& entries) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kd-tree-XXXXXX").string();
  // mkdtemp writes the final name over the X's in pattern, so root_ is taken from it only
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const auto& entry : entries) Add(entry);
}

TreeFixture::~TreeFixture() { RemoveTree(root_); }

void TreeFixture::AddChain(int depth, const std::string& name, const std::string& fileName) {
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Each step passes a single name relative to the open folder, so the whole path is never handed
  // to the system. With depth 0 the file lands in the root; a failed open ends the loop and throws
  // below.
  for (int i = 0; i < depth && fd >= 0; ++i) {
    if (mkdirat(fd, name.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
    int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = inner;
  }
  if (fd < 0) throw std::runtime_error("openat failed");
  int file = openat(fd, fileName.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  close(fd);
  if (file < 0) throw std::runtime_error("creating the deepest file failed");
  close(file);
}

int TreeFixture::OpenFolder(const std::string& relative) const {
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::size_t start = 0;
  while (fd >= 0 && start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    // Empty names are skipped, so "a//b/" opens a, then b, and an empty relative gives the root
    // itself.
    if (end > start) {
      int inner = openat(fd, relative.substr(start, end - start).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = inner;
    }
    start = end + 1;
  }
  if (fd < 0) throw std::runtime_error("cannot open " + relative);
  return fd;
}

void TreeFixture::AddFiles(const std::string& relative, int count, const std::string& prefix) {
  // The folder is opened by its whole path, so unlike in OpenFolder it must lie within PATH_MAX.
  int fd = open(Path(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("no folder " + relative);
  for (int i = 0; i < count; ++i) {
    int file = openat(fd, (prefix + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (file < 0) throw std::runtime_error("creating a file failed");
    close(file);
  }
  close(fd);
}

void TreeFixture::Add(const std::string& entry) {
  if (entry.size() < 3 || entry[1] != ' ') throw std::invalid_argument("bad entry: " + entry);
  std::string rest = entry.substr(2);
  switch (entry[0]) {
    case 'd':
      // create_directory returns false for a folder that already exists; other failures throw from
      // the call itself.
      if (!std::filesystem::create_directory(Path(rest))) throw std::runtime_error("folder exists: " + entry);
      break;
    case 'f': {
      std::ofstream file(Path(rest));
      // Flushing here brings out a failed write while it can still be reported; the stream's
      // destructor would swallow it.
      if (!(file << "x") || !file.flush()) throw std::runtime_error("cannot create: " + entry);
      break;
    }
    case 'l': {
      std::size_t arrow = rest.find(" -> ");
      if (arrow == std::string::npos) throw std::invalid_argument("bad link: " + entry);
      // For "l a/c -> ../b", rest is "a/c -> ../b" and arrow is 3, so the link a/c gets the text
      // from 7 on, "../b". The target is stored as written and need not exist.
      if (symlink(rest.substr(arrow + 4).c_str(), Path(rest.substr(0, arrow)).c_str()) != 0)
        throw std::runtime_error("symlink failed: " + entry);
      break;
    }
    default:
      throw std::invalid_argument("bad entry: " + entry);
  }
}
