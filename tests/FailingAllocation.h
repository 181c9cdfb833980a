// SPDX-License-Identifier: GPL-3.0-or-later
// Makes one large allocation fail, for the out-of-memory tests.
#pragma once

#include <cstddef>

// Makes an allocation through operator new of at least bytes fail with
// std::bad_alloc, once: the first such allocation after skip others. The
// test program that links this replaces the global operator new and delete,
// for every library it loads.
void FailAllocationOfAtLeast(std::size_t bytes, int skip = 0);

// Returns whether the armed failure has happened.
bool AllocationFailed();

// Makes the allocation through operator new on the calling thread after
// skip others there fail with std::bad_alloc, once; other threads allocate
// as usual. A negative skip disarms it, leaving AllocationFailed as it was.
void FailAllocationOnThisThread(int skip);
