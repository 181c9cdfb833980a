// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadAheadSeam.h"

#include <atomic>

namespace {
// Atomic because helpers load it on their own threads while another seam may be installed; the
// seam itself is not owned.
std::atomic<const ReadAheadSeam*> seamInForce = nullptr;
}

const ReadAheadSeam* SetReadAheadSeam(const ReadAheadSeam* seam) { return seamInForce.exchange(seam); }

const ReadAheadSeam* ReadAheadSeamInForce() { return seamInForce; }

bool SeamLetsRead(std::string_view folder, bool forWalk) {
  // Loaded once, so that the test and the call below use the same seam even if another is
  // installed in between.
  const ReadAheadSeam* seam = ReadAheadSeamInForce();
  // Without a seam, or with this function empty, the read goes ahead.
  return !seam || !seam->beforeRead || seam->beforeRead(folder, forWalk);
}

void SeamSeesPlainRead(std::string_view folder) {
  const ReadAheadSeam* seam = ReadAheadSeamInForce();
  if (seam && seam->plainRead) seam->plainRead(folder);
}

int SeamOpenError(std::string_view folder) {
  const ReadAheadSeam* seam = ReadAheadSeamInForce();
  return seam && seam->openError ? seam->openError(folder) : 0;
}

int SeamEntryError(std::string_view name) {
  const ReadAheadSeam* seam = ReadAheadSeamInForce();
  return seam && seam->entryError ? seam->entryError(name) : 0;
}

void SeamSeesLaterPiece() {
  const ReadAheadSeam* seam = ReadAheadSeamInForce();
  if (seam && seam->laterPiece) seam->laterPiece();
}
