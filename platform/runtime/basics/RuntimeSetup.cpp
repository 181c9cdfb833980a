// SPDX-License-Identifier: GPL-3.0-or-later
#include "RuntimeSetup.h"

#include "DescriptorReserve.h"
#include "FindFiles.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The read-ahead's helpers and stat threads allocate little, and the lines
// themselves go to memory mapped for them: two arenas serve every thread.
void LimitAllocationArenas() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace

void PrepareRuntime() {
  LimitAllocationArenas();
  RaiseOpenFileLimit();
  HoldDescriptorReserve();
}
