// SPDX-License-Identifier: GPL-3.0-or-later
// Builds a deterministic folder tree for the benchmarks.
//
// Usage: kd-make-tree ROOT FANOUT DEPTH FILES_PER_FOLDER
//        kd-make-tree --chain ROOT DEPTH
//        kd-make-tree --chains ROOT COUNT DEPTH FILES_PER_FOLDER
//        kd-make-tree --uneven ROOT
// Every folder down to DEPTH holds FANOUT subfolders (except the deepest) and
// FILES_PER_FOLDER empty files. Names vary in length from 1 to 40 bytes, drawn
// from a fixed-seed generator, so the same arguments always give the same tree.
// --chain makes DEPTH folders named "a", each inside the last, and one file
// "fondo" in the deepest; its paths may go far past PATH_MAX.
// --chains makes COUNT folders side by side, each the top of a chain of
// DEPTH folders, one inside the other, each holding FILES_PER_FOLDER files:
// a tree whose work lies in a few deep, narrow paths.
// --uneven makes a tree shaped like a source tree, from a fixed seed: each
// folder has 0 to 30 subfolders (8 or more in the top two levels) and 0 to
// 200 files, down to 12 levels, with
// a few names beginning with "." and a few links to the parent folder,
// until it holds about 22,000 folders and 240,000 files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mt19937 generator(20);

std::string Name(const char* prefix, int index) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789_-";
  std::uniform_int_distribution<int> length(1, 32);
  std::uniform_int_distribution<int> letter(0, sizeof letters - 2);
  std::string name(prefix);
  name.append(std::to_string(index)).append("_");
  for (int i = length(generator); i > 0; --i) name += letters[letter(generator)];
  return name;
}

long folders = 0, files = 0;

// Makes an empty file, or ends the program saying why it could not.
void MakeFile(const std::string& path) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
  ++files;
}

// Makes a folder, or ends the program saying why it could not.
void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  ++folders;
}

void Fill(const std::string& folder, int fanout, int depth, int filesPerFolder) {
  for (int i = 0; i < filesPerFolder; ++i) MakeFile(folder + "/" + Name("f", i) + ".txt");
  if (depth == 0) return;
  for (int i = 0; i < fanout; ++i) {
    std::string path = folder + "/" + Name("d", i);
    MakeFolder(path);
    Fill(path, fanout, depth - 1, filesPerFolder);
  }
}

constexpr long kUnevenFolders = 22000;
constexpr long kUnevenFiles = 240000;

void FillUneven(const std::string& folder, int depth) {
  std::uniform_int_distribution<int> fileCount(0, 200), subfolderCount(0, 30), oneIn(0, 199);
  int fileTotal = fileCount(generator);
  for (int i = 0; i < fileTotal && files < kUnevenFiles; ++i) {
    const char* dot = oneIn(generator) < 4 ? "." : "";
    MakeFile(folder + "/" + dot + Name("f", i) + ".c");
  }
  if (oneIn(generator) == 0 && symlink("..", (folder + "/arriba").c_str()) != 0) {
    std::perror(folder.c_str());
    std::exit(1);
  }
  if (depth == 12) return;
  // Wide near the top, fewer the deeper; hidden folders only below the top.
  int subfolders = depth < 2 ? 8 + subfolderCount(generator) * 22 / 30 : subfolderCount(generator) >> depth / 3;
  for (int i = 0; i < subfolders && folders < kUnevenFolders; ++i) {
    const char* dot = depth >= 2 && oneIn(generator) < 4 ? "." : "";
    std::string path = folder + "/" + dot + Name("d", i);
    MakeFolder(path);
    FillUneven(path, depth + 1);
  }
}

// Makes the chain one folder at a time relative to the last, so that no
// path is ever too long.
int MakeChain(const std::string& root, int depth) {
  if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(root.c_str());
    return 1;
  }
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    if (mkdirat(fd, "a", 0755) != 0 && errno != EEXIST) break;
    int inner = openat(fd, "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = inner;
  }
  int file = fd < 0 ? -1 : openat(fd, "fondo", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (file < 0) {
    std::perror("making the chain");
    return 1;
  }
  close(file);
  close(fd);
  std::printf("%s: a chain of %d folders, one file\n", root.c_str(), depth);
  return 0;
}

// Makes count chains of depth folders below root, files in each folder.
void MakeChains(const std::string& root, int count, int depth, int filesPerFolder) {
  for (int chain = 0; chain < count; ++chain) {
    std::string folder = root;
    for (int level = 0; level < depth; ++level) {
      folder.append("/").append(Name(level == 0 ? "c" : "n", level == 0 ? chain : 0));
      MakeFolder(folder);
      for (int i = 0; i < filesPerFolder; ++i) MakeFile(std::string(folder).append("/").append(Name("f", i)).append(".txt"));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool help = argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
  if (argc == 4 && std::string(argv[1]) == "--chain") return MakeChain(argv[2], std::atoi(argv[3]));
  if (argc == 6 && std::string(argv[1]) == "--chains") {
    if (mkdir(argv[2], 0755) != 0 && errno != EEXIST) {
      std::perror(argv[2]);
      return 1;
    }
    MakeChains(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    std::printf("%s: %ld folders, %ld files\n", argv[2], folders, files);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--uneven") {
    if (mkdir(argv[2], 0755) != 0 && errno != EEXIST) {
      std::perror(argv[2]);
      return 1;
    }
    FillUneven(argv[2], 0);
    std::printf("%s: %ld folders, %ld files\n", argv[2], folders, files);
    return 0;
  }
  if (help || argc != 5 || argv[1][0] == '-') {
    std::fprintf(help ? stdout : stderr,
                 "usage: %s ROOT FANOUT DEPTH FILES_PER_FOLDER | --chain ROOT DEPTH | "
                 "--chains ROOT COUNT DEPTH FILES_PER_FOLDER | --uneven ROOT\n",
                 argv[0]);
    return help ? 0 : 2;
  }
  std::string root = argv[1];
  if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(root.c_str());
    return 1;
  }
  Fill(root, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  std::printf("%s: %ld folders, %ld files\n", root.c_str(), folders, files);
  return 0;
}
