// SPDX-License-Identifier: GPL-3.0-or-later
// Memory running out at any allocation of the walk's thread leaves nothing open and nothing dangling.
#include "Listado.h"

#include "Descriptors.h"
#include "FailingAllocation.h"
#include "ReadAheadFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>

namespace {

// Walks root into lines with allocation skip of the walk's thread failing;
// returns whether the walk ran out of memory.
bool WalkFailingAt(const std::string& root, int skip, Lines& lines) {
  TStringList lista;
  cancelado = false;
  bool ranOut = false;
  FailAllocationOnThisThread(skip);
  try {
    RecorrerCarpeta(lista, root, true, true, true, 0);
  } catch (const std::bad_alloc&) {
    ranOut = true;
  }
  FailAllocationOnThisThread(-1);
  lines = LinesOf(lista);
  return ranOut;
}

class WalkOutOfMemory : public ::testing::TestWithParam<int> {};

// For every allocation the walk's thread makes, in turn: that one fails,
// and the walk either ends with std::bad_alloc or, where reading ahead
// gives up on what it could not allocate, lists the whole tree; either way,
// once its helpers have ended, it has left no descriptor open (under
// AddressSanitizer, an enumeration left dangling in the walk's lists
// faults in the next walk).
TEST_P(WalkOutOfMemory, failing_each_allocation_of_the_walk_leaks_nothing) {
  TreeFixture tree;
  AddWide(tree, "", 3, 2, 2);
  tree.AddChain(12, "c", "fondo");
  ScopedWalkPolicy policy(PolicyWith([this](WalkPolicy& p) {
    p.helpers = GetParam();
    p.descriptorBudget = 2;  // parking and reopening on the way
  }));
  const Lines whole = Sorted(Listing(tree.Root(), true, 0));
  const int before = OpenDescriptors();
  int ranOut = 0;
  for (int skip = 0; skip < 20000; ++skip) {
    Lines lines;
    const bool threw = WalkFailingAt(tree.Root(), skip, lines);
    const bool failed = AllocationFailed();
    ASSERT_TRUE(HelpersEnded());
    ASSERT_EQ(OpenDescriptors(), before) << "allocation " << skip;
    if (!threw) {
      ASSERT_EQ(Sorted(lines), whole) << "allocation " << skip;
    }
    ranOut += threw;
    if (!failed) break;
  }
  EXPECT_GT(ranOut, 0);
  std::printf("the walk ran out of memory at %d allocations in turn\n", ranOut);
}

INSTANTIATE_TEST_SUITE_P(Helpers, WalkOutOfMemory, ::testing::Values(0, 4));

}  // namespace
