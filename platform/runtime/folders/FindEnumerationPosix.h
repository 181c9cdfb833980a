// SPDX-License-Identifier: GPL-3.0-or-later
// One open enumeration of a walk on Linux: where its entries come from, and the descriptors it holds.
#pragma once

#include "DirentReaderPosix.h"
#include "KeptEntries.h"

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>

struct ReadFolder;

// An open enumeration streams its folder through a reader's buffer. Once too
// many are open, the outermost ones are parked: the rest of their entries
// is read into memory and their descriptor closed, to be opened again when
// the enumeration inside them ends.
struct FindEnumeration {
  int fd = -1;
  FindEnumeration* outer = nullptr;  // the enumeration that was innermost when this one began
  bool relative = false;       // opened as a direct subfolder of outer, by name
  std::string name;            // relative: the subfolder's name
  std::size_t textLength = 0;  // the length of its folder's text, as the pattern gave it
  std::string outerText;       // not relative: the folder text of outer, given back when this one ends
  bool ended = false;          // its caller ended it while enumerations inside it were open
  std::string mask;
  bool matchAll = false;
  int attr = 0;
  std::unique_ptr<DirentReader> reader;  // while its entries stream from the folder
  bool parked = false;                 // its entries are in memory: read ahead, or read before closing
  KeptEntries parkedEntries;
  std::size_t nextParked = 0;
  int parkError = ENOENT;      // what ended its entries in memory: their end, or the error reading gave

  bool morePieces = false;     // its entries in memory are a piece, and more may follow from fd
  std::size_t pieceStart = 0;  // the index in its folder of the piece's first entry
  std::size_t streamed = 0;    // while it streams: the index in its folder of its reader's next entry
  dev_t device = 0;  // recorded when its entries went to memory, to know the folder again
  ino_t inode = 0;
  bool gone = false;  // it could not be opened again: it was moved or replaced
  // Parked, with reading ahead: the descriptor of a folder levelsBack
  // levels inside it, kept as the enumeration inside it ended, whose ".."
  // leads back to it in as many steps however deep the walk is.
  int wayBack = -1;
  int levelsBack = 0;
  FindEnumeration* newerHolder = nullptr;  // in the list of those holding a descriptor
  FindEnumeration* olderHolder = nullptr;
  std::shared_ptr<ReadFolder> ahead;  // this folder among those read ahead of the walk
};
