// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a folder's entries with getdents64, streamed or whole (Linux).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct dirent64;
class KeptEntries;

// Streams the entries of an open folder through one buffer, "." and ".."
// left out. One reader serves one folder at a time.
class DirentReader {
public:
  // Allocates the buffer; throws std::bad_alloc when it cannot.
  DirentReader();

  // Returns fd's next entry, valid until the next call; or null with error
  // set to 0 at the end of the folder or to the error that reading gave.
  const dirent64* Next(int fd, int& error);

  // Forgets what is buffered, so that the next call reads afresh.
  void Reset() { filled_ = position_ = 0; }

  // Returns whether every entry buffered has been given: the folder's
  // offset is then just past the last one, for any reader to go on from.
  bool Drained() const { return position_ >= filled_; }

private:
  // Large enough that most folders take one system call, small enough that
  // each open enumeration can keep its own.
  static constexpr std::size_t kBufferSize = 32 << 10;
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
};

// Who stats a folder's links: up to threads at once (fewer when fewer can
// be had), one of them the reading thread, the others started only while
// fewer than mostAlive threads are alive.
struct LinkLooks {
  std::size_t threads = 1;
  int mostAlive = 0;
};

// Reads the rest of the folder fd through reader into entries, with their
// attribute bits, while mayHold(bytes) allows the entries that much memory;
// the links among them are stat'ed as looks says. With more given, stops once entries hold
// at least mostEntries and reader has none buffered, setting *more to
// whether the folder may hold more (to read on from fd's offset, with any
// reader). Returns 0, the error that reading gave (the entries read before
// it kept, with their attributes), or EFBIG when mayHold said no. Throws
// std::bad_alloc when memory runs out. Leaves reader ready for another
// folder.
int ReadRest(int fd, DirentReader& reader, KeptEntries& entries, const LinkLooks& looks,
             const std::function<bool(std::size_t bytes)>& mayHold, std::size_t mostEntries = 0,
             bool* more = nullptr);

// A parked folder on the way to one that is to be opened: opened again by
// name from the folder before it (the first from a given descriptor, or by
// its text), never through a link but for the first by text, and checked to
// be the same folder it was (those marked to be checked).
struct ReopenStep {
  std::string name;
  bool noFollow = true;
  bool check = true;  // false: a ".." on the way, whatever folder holds it now
  dev_t device = 0;
  ino_t inode = 0;
  std::string folder;  // its text, for a test's seam alone
};

// Opens again, one after another, the folders of steps, the first relative
// to dirFd (AT_FDCWD: the working folder), asking mayOpen (when given)
// before each. Returns the last, open, or -1 with errno set when one has
// gone (ENOENT), could not be opened, or mayOpen said no (EACCES); what mayOpen
// throws passes on, with nothing left open.
int OpenAgain(int dirFd, const std::vector<ReopenStep>& steps,
              const std::function<bool(const ReopenStep& step)>& mayOpen);
