// SPDX-License-Identifier: GPL-3.0-or-later
#include "EntryAttributes.h"

#include "FindFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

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

}  // namespace

bool NeedsStat(unsigned char type) { return type == DT_UNKNOWN || type == DT_LNK; }

int AttributesOf(int dirFd, const char* name, unsigned char type) {
  EntryKind kind{type == DT_DIR, type == DT_LNK};
  if (NeedsStat(type)) {
    kind = KindOf(dirFd, name);
    kind.link = kind.link || type == DT_LNK;
  }
  int attr = name[0] == '.' ? faHidden : 0;
  if (kind.folder) attr |= faDirectory;
  if (kind.link) attr |= faSymLink;
  return attr;
}
