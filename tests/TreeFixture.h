// Builds small folder trees in a temporary folder for the tests.
#pragma once

#include <string>
#include <vector>

// A temporary folder filled from a list of specs, removed again at the end:
// "d a/b" makes a folder, "f a/b/x.txt" a file, "l a/c -> ../b" a symbolic
// link; parents must come before what they hold.
class TreeFixture {
public:
  explicit TreeFixture(const std::vector<std::string>& specs = {});
  ~TreeFixture();
  TreeFixture(const TreeFixture&) = delete;
  TreeFixture& operator=(const TreeFixture&) = delete;

  // Adds one more entry, spec as for the constructor.
  void Add(const std::string& spec);

  // Returns the fixture's root, without a trailing delimiter.
  const std::string& Root() const { return root_; }

  // Returns Root() + "/" + relative.
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

private:
  std::string root_;
};
