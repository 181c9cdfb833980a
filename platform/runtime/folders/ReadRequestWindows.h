// SPDX-License-Identifier: GPL-3.0-or-later
// What a helper is asked to read for a walk on Windows, and what it gives back.
#pragma once

#include "ReadOutcome.h"
#include "WalkPolicy.h"

#include <cstddef>
#include <string>
#include <utility>

// Which folder a folder read is: nothing, since the enumeration never opens
// a folder again.
struct FolderIdentity {};

// The longest path, from the start folder, of a folder read ahead: what one
// call to open it takes.
inline constexpr std::size_t kLongestRelative = 30000;

// The start folder of a walk, as helpers read the folders below it: its
// \\?\ form, ending in '\'. Safe to read from several threads at once.
class StartFolder {
public:
  explicit StartFolder(std::wstring systemFolder) : systemFolder_(std::move(systemFolder)) {}
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;
  const std::wstring& SystemFolder() const { return systemFolder_; }
  bool Valid() const { return !systemFolder_.empty(); }

private:
  std::wstring systemFolder_;
};

// What one helper keeps from folder to folder: nothing.
class HelperReader {
public:
  explicit HelperReader(const WalkPolicy&) {}
};

// A folder the walk waits for, as the enumeration asks for it: opened anew
// (pattern), or, with rest, the next piece of that find handle. rest
// belongs to the enumeration, unless the walk abandons the read while a
// helper runs it: the helper then closes it once done.
struct WalkRequest {
  std::wstring pattern;  // FindFirstFileExW's, in the \\?\ form
  void* rest = nullptr;
  std::string folder;  // its text as the walk builds it, for a test's seam alone
};

// What a helper made of a WalkRequest; error, when Read, is the code that
// ended the entries.
struct WalkRead : ReadOutcome {
  FolderIdentity identity;
  void* rest = nullptr;  // Read, with more: the find handle for the next pieces, for the walk to keep
};
