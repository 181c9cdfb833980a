// SPDX-License-Identifier: GPL-3.0-or-later
// Builds small folder trees in a temporary folder for the tests.
#pragma once

#include "Paths.h"

#include <algorithm>
#include <string>
#include <vector>

// Returns path with each '/' turned into this platform's delimiter, so that
// tests write their paths once for every platform.
inline std::string Native(std::string path) {
  std::replace(path.begin(), path.end(), '/', PathDelim);
  return path;
}

// A temporary folder filled from a list of entries, removed again at the end
// however deep or unreadable its contents:
// "d a/b" makes a folder, "f a/b/x.txt" a file, "l a/c -> ../b" a symbolic
// link (on Windows to a folder); parents must come before what they hold. Throws when an entry
// cannot be made, so that no test runs on a tree that was not built.
class TreeFixture {
public:
  explicit TreeFixture(const std::vector<std::string>& entries = {});
  ~TreeFixture();
  TreeFixture(const TreeFixture&) = delete;
  TreeFixture& operator=(const TreeFixture&) = delete;

  // Adds one more entry, written as for the constructor.
  void Add(const std::string& entry);

  // Adds depth folders nested in one another, each named name, starting at
  // the root, and a file fileName in the deepest; works past PATH_MAX.
  void AddChain(int depth, const std::string& name, const std::string& fileName);

  // Adds count empty files named prefix0, prefix1, ... to the folder relative.
  void AddFiles(const std::string& relative, int count, const std::string& prefix);

#ifndef _WIN32
  // Opens the folder relative, one name at a time, so that it may lie past
  // PATH_MAX; returns its descriptor, for the caller to close. Throws when
  // it cannot.
  int OpenFolder(const std::string& relative) const;
#endif

  // Returns the fixture's root, without a trailing delimiter.
  const std::string& Root() const { return root_; }

  // Returns Root(), the delimiter and relative, written with '/' between
  // folders whatever the platform.
  std::string Path(const std::string& relative) const { return root_ + PathDelim + Native(relative); }

private:
  std::string root_;
};
