// SPDX-License-Identifier: GPL-3.0-or-later
// Makes one large allocation fail, for the out-of-memory tests.
#pragma once

#include <cstddef>

// Makes the next allocation through operator new of at least bytes fail
// with std::bad_alloc, once. The test program that links this replaces the
// global operator new and delete, for every library it loads.
void FailNextAllocationOfAtLeast(std::size_t bytes);

// Returns whether the armed failure has happened.
bool AllocationFailed();
