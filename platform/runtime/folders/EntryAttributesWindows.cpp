// SPDX-License-Identifier: GPL-3.0-or-later
#include "EntryAttributes.h"

#include "FindFiles.h"

#include <windows.h>

namespace {

constexpr int kPlainBits = faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive;

// Whether a reparse point with this tag is known to stand for no other place:
// files kept elsewhere by a storage service, deduplicated or compressed.
bool StandsForNoOtherPlace(DWORD tag) {
  switch (tag & 0xFFFF0FFF) {  // the cloud tags carry a sub-kind in bits 12-15
    case IO_REPARSE_TAG_CLOUD:
    case IO_REPARSE_TAG_DEDUP:
    case IO_REPARSE_TAG_HSM:
    case IO_REPARSE_TAG_HSM2:
    case IO_REPARSE_TAG_SIS:
    case IO_REPARSE_TAG_WIM:
    case IO_REPARSE_TAG_WOF:
    case IO_REPARSE_TAG_ONEDRIVE:
    case IO_REPARSE_TAG_STORAGE_SYNC:
      return true;
    default:
      return false;
  }
}

}  // namespace

int AttributesOf(unsigned long attributes, unsigned long reparseTag) {
  int attr = static_cast<int>(attributes) & kPlainBits;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !StandsForNoOtherPlace(reparseTag)) attr |= faSymLink;
  return attr;
}
