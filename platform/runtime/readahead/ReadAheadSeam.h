// SPDX-License-Identifier: GPL-3.0-or-later
// Where a test can make reading ahead slow or failing, to check that the walk stays exact.
#pragma once

#include <functional>
#include <string_view>

// What a test may change of the helper threads; an empty function changes
// nothing. Called on any thread, so each must be safe to call from several.
struct ReadAheadSeam {
  // Asked before each helper thread is started; false makes that start
  // fail, and std::bad_alloc thrown makes it run out of memory, as the
  // start's own allocations may.
  std::function<bool()> threadStarts = {};
  // Called on a helper just before it opens a folder, with the folder's
  // text as the walk builds it, and forWalk set when the walk is waiting
  // for this very read (else the folder is read ahead of it). May block,
  // throw std::bad_alloc, or return false to make the read fail as an
  // unreadable folder's does.
  std::function<bool(std::string_view folder, bool forWalk)> beforeRead = {};
  // Asked as each helper makes its read buffer; false makes it run out of
  // memory there.
  std::function<bool()> readBuffer = {};
  // Called on a helper just before it reads a later piece of a folder the
  // walk is in; std::bad_alloc thrown makes that read run out of memory, as
  // its own allocations may.
  std::function<void()> laterPiece = {};
  // Told, on a helper, how many bytes of entries are held ahead of the walk
  // each time a folder being read ahead takes more.
  std::function<void(std::size_t bytes)> held = {};
  // Called on the walk's thread just before the plain enumeration, with no
  // helper, opens a folder, with the folder's text as given. May block.
  std::function<void(std::string_view folder)> plainRead = {};
  // Asked just before a folder is opened for the walk or ahead of it, on
  // any thread, with the folder's text as the walk builds it: a code other
  // than 0 makes opening it fail with that system error code.
  std::function<int(std::string_view folder)> openError = {};
  // Asked for each entry a folder's listing gives, on any thread, with its
  // name: a code other than 0 makes the listing fail there with that
  // system error code, that entry and those after it not given, as a
  // listing that fails part-way does.
  std::function<int(std::string_view name)> entryError = {};
  // On Linux, whether the helpers open folders as on a system without
  // openat2 (qemu-user, a kernel before 5.6), which answers it with ENOSYS.
  bool withoutOpenat2 = false;
};

// Tells the seam in force, if any, that the plain enumeration opens folder.
void SeamSeesPlainRead(std::string_view folder);

// Installs seam, which must outlive every helper thread that may call it;
// null for none. Returns the seam installed before.
const ReadAheadSeam* SetReadAheadSeam(const ReadAheadSeam* seam);

// Returns the seam installed, or null.
const ReadAheadSeam* ReadAheadSeamInForce();

// Asks the seam in force, if any, before folder is read (forWalk: the walk
// waits for it). Returns false when the read is to fail; what the seam
// throws passes on.
bool SeamLetsRead(std::string_view folder, bool forWalk);

// Returns the error code the seam in force, if any, makes opening folder
// fail with; 0 for none.
int SeamOpenError(std::string_view folder);

// Returns the error code the seam in force, if any, makes a listing fail
// with at the entry named name; 0 for none.
int SeamEntryError(std::string_view name);

// Tells the seam in force, if any, that a helper is about to read a later
// piece of a folder; what the seam throws passes on.
void SeamSeesLaterPiece();
