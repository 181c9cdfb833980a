// SPDX-License-Identifier: GPL-3.0-or-later
// A read-only view of a folder tree in which every folder read waits, as on
// a file server's share: for the benchmark of a latency-bound walk, and for
// the tests of a share that fails.
//
// Usage: kd-slow-mount SOURCE MOUNTPOINT DELAY_MS [--eio-after N] [FUSE OPTION...]
// Mounts SOURCE at MOUNTPOINT (FUSE, in the foreground; end it with
// fusermount3 -u MOUNTPOINT) with names, types and links as they are, and
// every listing of a folder delayed by DELAY_MS milliseconds, up to 256
// listings waiting at once, as a file server answers many requests at once.
// DELAY_MS "dead" makes a mount that stopped answering: every listing, and
// every look at an entry but the mount's own folder, waits for good. With
// --eio-after N, every listing after the first N fails with an I/O error,
// as a share whose disk or connection has failed. As it ends it prints the
// most listings that waited at once.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::string source;
std::chrono::milliseconds delay{5};

bool dead = false;

// Listings that succeed before every later one fails; -1: all succeed.
long listingsBeforeFailing = -1;
std::atomic<long> listings = 0;

// Listings being answered now, and the most at once.
std::atomic<int> inFlight = 0;
std::atomic<int> mostInFlight = 0;

// Counts a listing in flight for the life of the object.
class InFlight {
public:
  InFlight() {
    const int now = ++inFlight;
    for (int most = mostInFlight; now > most && !mostInFlight.compare_exchange_weak(most, now);) {
    }
  }
  ~InFlight() { --inFlight; }
};

std::string Real(const char* path) { return source + path; }

// On a dead mount, never returns.
void AnswerNever() {
  while (dead) std::this_thread::sleep_for(std::chrono::hours(1));
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  if (std::string_view(path) != "/") AnswerNever();
  return lstat(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t length = readlink(Real(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

// Each listing of a folder takes the delay before its first entry, as a
// round trip to a server would.
int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  AnswerNever();
  InFlight counted;
  std::this_thread::sleep_for(delay);
  if (listingsBeforeFailing >= 0 && listings++ >= listingsBeforeFailing) return -EIO;
  DIR* folder = opendir(Real(path).c_str());
  if (!folder) return -errno;
  while (const dirent* entry = readdir(folder)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool help = argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h");
  if (help || argc < 4 || argv[1][0] == '-') {
    std::fprintf(help ? stdout : stderr, "usage: %s SOURCE MOUNTPOINT DELAY_MS [--eio-after N] [FUSE OPTION...]\n",
                 argv[0]);
    return help ? 0 : 2;
  }
  source = argv[1];
  dead = std::string_view(argv[3]) == "dead";
  delay = std::chrono::milliseconds(dead ? 0 : std::atoi(argv[3]));
  // libfuse answers with at most 10 threads unless told otherwise.
  std::vector<char*> fuseArguments = {argv[0], argv[2], const_cast<char*>("-f"), const_cast<char*>("-o"),
                                      const_cast<char*>("ro,default_permissions,max_threads=256")};
  int first = 4;
  if (argc >= 6 && std::string_view(argv[4]) == "--eio-after") {
    listingsBeforeFailing = std::atol(argv[5]);
    first = 6;
  }
  for (int i = first; i < argc; ++i) fuseArguments.push_back(argv[i]);
  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readlink = ReadLink;
  operations.readdir = ReadDir;
  const int ended = fuse_main(static_cast<int>(fuseArguments.size()), fuseArguments.data(), &operations, nullptr);
  std::fprintf(stderr, "kd-slow-mount: at most %d listings in flight\n", mostInFlight.load());
  return ended;
}
