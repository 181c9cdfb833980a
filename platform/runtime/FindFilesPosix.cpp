// SPDX-License-Identifier: GPL-3.0-or-later
// Folder enumeration on Linux: getdents64 on descriptors opened relative to
// the enclosing enumeration, so that depth never makes a path too long, and
// never more than a few dozen descriptors held however deep a walk goes.
#include "FindFiles.h"

#include "Paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// An open enumeration streams its folder through a small buffer. Once too
// many are open, the outermost ones are parked: the rest of their entries
// is read into memory and their descriptor closed, to be opened again from
// their subfolder's ".." when that subfolder's enumeration ends.
struct FindEnumeration {
  int fd = -1;
  std::string folder;  // as the pattern gave it, ending with PathDelim or empty
  std::string mask;
  bool matchAll = false;
  int attr = 0;
  std::unique_ptr<char[]> buffer;
  std::size_t filled = 0;
  std::size_t position = 0;
  bool parked = false;
  std::vector<std::pair<std::string, int>> parkedEntries;  // name and attributes, in order
  std::size_t nextParked = 0;
  dev_t device = 0;
  ino_t inode = 0;
  FindEnumeration* outer = nullptr;  // the enumeration that was innermost when this one began
};

namespace {

constexpr std::size_t kBufferSize = 16 * 1024;
constexpr int kFilteredBits = faHidden | faSysFile | faVolumeID | faDirectory;

// How many enumerations may hold a descriptor at once.
int descriptorBudget = 64;

// The innermost open enumeration: a walk opens each subfolder while the
// enumeration of its parent is still open, and opens it relative to it.
FindEnumeration* innermost = nullptr;

// Enumerations holding a descriptor.
int openFolders = 0;

// The name of the direct subfolder of parent that folder names, or empty
// when folder is not one.
std::string_view DirectSubfolder(const std::string& folder, const FindEnumeration& parent) {
  if (parent.fd < 0 || !folder.starts_with(parent.folder)) return {};
  std::string_view rest(folder);
  rest.remove_prefix(parent.folder.size());
  if (rest.size() < 2 || !rest.ends_with(PathDelim)) return {};
  rest.remove_suffix(1);
  if (rest.find(PathDelim) != std::string_view::npos || rest == "." || rest == "..") return {};
  return rest;
}

// Opens folder, never through a link when it is a subfolder of the
// innermost enumeration. Returns the descriptor, or -1 with errno set.
int OpenFolder(const std::string& folder) {
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (innermost) {
    std::string_view name = DirectSubfolder(folder, *innermost);
    if (!name.empty()) return openat(innermost->fd, std::string(name).c_str(), flags | O_NOFOLLOW);
  }
  return open(folder.empty() ? "." : folder.c_str(), flags);
}

// What stat says of an entry.
struct EntryKind {
  bool folder = false;  // a folder, or a link that leads to one
  bool link = false;    // a symbolic link, whatever it leads to
};

// Returns the kind of name in the folder dirFd; neither bit when it cannot
// be stat'ed (it has gone, or it is a link that leads nowhere).
EntryKind KindOf(int dirFd, const char* name) {
  struct stat st;
  EntryKind kind;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return kind;
  kind.link = S_ISLNK(st.st_mode);
  kind.folder = kind.link ? fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode) : S_ISDIR(st.st_mode);
  return kind;
}

// The attribute bits of one entry: d_type when it says enough, stat when it
// does not (an unknown type, or a link, which is a folder when it leads to one).
int AttributesOf(int dirFd, const dirent64& entry) {
  EntryKind kind{entry.d_type == DT_DIR, entry.d_type == DT_LNK};
  if (entry.d_type == DT_UNKNOWN || kind.link) {
    kind = KindOf(dirFd, entry.d_name);
    kind.link = kind.link || entry.d_type == DT_LNK;
  }
  int attr = entry.d_name[0] == '.' ? faHidden : 0;
  if (kind.folder) attr |= faDirectory;
  if (kind.link) attr |= faSymLink;
  return attr;
}

bool Matches(const FindEnumeration& e, const char* name, int attr) {
  if ((attr & kFilteredBits & ~e.attr) != 0) return false;
  return e.matchAll || fnmatch(e.mask.c_str(), name, 0) == 0;
}

// Reads e's next matching entry from its folder. Returns it, or nothing with
// error set to ENOENT at the end or to the error that reading gave.
const dirent64* ReadMatch(FindEnumeration& e, int& attr, int& error) {
  for (;;) {
    if (e.position >= e.filled) {
      ssize_t got = getdents64(e.fd, e.buffer.get(), kBufferSize);
      if (got <= 0) {
        error = got == 0 ? ENOENT : errno;
        return nullptr;
      }
      e.filled = static_cast<std::size_t>(got);
      e.position = 0;
    }
    const auto* entry = reinterpret_cast<const dirent64*>(e.buffer.get() + e.position);
    e.position += entry->d_reclen;
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    attr = AttributesOf(e.fd, *entry);
    if (Matches(e, entry->d_name, attr)) return entry;
  }
}

// Moves e to its next matching entry and fills rec. Returns 0, ENOENT at the
// end, or the error that reading the folder gave.
int NextMatch(FindEnumeration& e, TSearchRec& rec) {
  if (e.parked) {
    if (e.nextParked >= e.parkedEntries.size()) return ENOENT;
    auto& [name, attr] = e.parkedEntries[e.nextParked++];
    rec.Name = std::move(name);
    rec.Attr = attr;
    return 0;
  }
  int attr = 0, error = 0;
  const dirent64* entry = ReadMatch(e, attr, error);
  if (!entry) return error;
  rec.Name.assign(entry->d_name);
  rec.Attr = attr;
  return 0;
}

void CloseDescriptor(FindEnumeration& e) {
  if (e.fd < 0) return;
  close(e.fd);
  e.fd = -1;
  --openFolders;
}

// Reads the rest of e's entries into memory, unless that was done before,
// and closes its descriptor, remembering which folder it was so that it can
// be opened again.
void Park(FindEnumeration& e) {
  if (!e.parked) {
    struct stat st;
    if (fstat(e.fd, &st) == 0) {
      e.device = st.st_dev;
      e.inode = st.st_ino;
    }
    int attr = 0, error = 0;
    while (const dirent64* entry = ReadMatch(e, attr, error)) e.parkedEntries.emplace_back(entry->d_name, attr);
    e.buffer.reset();
    e.parked = true;
  }
  CloseDescriptor(e);
}

// Parks the outermost enumeration that still holds a descriptor while more
// are open than allowed; called once a new folder is open and before it is
// chained, so the innermost may be parked too. Open enumerations hold their
// descriptors in one run from the innermost outwards, so the one to park is
// the last of that run.
void ParkOutermostIfOverBudget() {
  if (openFolders <= descriptorBudget) return;
  FindEnumeration* last = nullptr;
  for (FindEnumeration* e = innermost; e && e->fd >= 0; e = e->outer) last = e;
  if (last) Park(*last);
}

// Opens e's parked folder again through the ".." of its subfolder's
// descriptor, when that is still the same folder; otherwise e can open no
// further subfolder, as if they had gone.
void Reopen(FindEnumeration& outer, int subfolderFd) {
  int fd = openat(subfolderFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != outer.device || st.st_ino != outer.inode) {
    close(fd);
    return;
  }
  outer.fd = fd;
  ++openFolders;
}

// Takes e out of the chain of open enumerations.
void Unchain(FindEnumeration* e) {
  if (innermost == e) {
    innermost = e->outer;
    return;
  }
  for (FindEnumeration* inner = innermost; inner; inner = inner->outer) {
    if (inner->outer == e) {
      inner->outer = e->outer;
      return;
    }
  }
}

}  // namespace

TSearchRec::~TSearchRec() { FindClose(*this); }

int FindFirst(std::string_view pattern, int attr, TSearchRec& rec) {
  FindClose(rec);
  auto e = std::make_unique<FindEnumeration>();
  std::size_t slash = pattern.rfind(PathDelim);
  std::size_t maskStart = slash == std::string_view::npos ? 0 : slash + 1;
  e->folder.assign(pattern.substr(0, maskStart));
  e->mask.assign(pattern.substr(maskStart));
  e->matchAll = e->mask == "*" || e->mask == "*.*";
  e->attr = attr;
  e->fd = OpenFolder(e->folder);
  if (e->fd < 0) return errno;
  ++openFolders;
  ParkOutermostIfOverBudget();
  e->buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  e->outer = innermost;
  innermost = e.get();
  rec.FindHandle = e.release();
  int result = NextMatch(*rec.FindHandle, rec);
  if (result != 0) FindClose(rec);
  return result;
}

int FindNext(TSearchRec& rec) {
  if (!rec.FindHandle) return EBADF;
  return NextMatch(*rec.FindHandle, rec);
}

void FindClose(TSearchRec& rec) {
  FindEnumeration* e = rec.FindHandle;
  if (!e) return;
  if (e == innermost && e->outer && e->outer->fd < 0 && e->fd >= 0) Reopen(*e->outer, e->fd);
  Unchain(e);
  CloseDescriptor(*e);
  delete e;
  rec.FindHandle = nullptr;
}

int SetFindDescriptorBudget(int budget) { return std::exchange(descriptorBudget, std::max(budget, 1)); }
