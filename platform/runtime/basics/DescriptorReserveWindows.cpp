// SPDX-License-Identifier: GPL-3.0-or-later
#include "DescriptorReserve.h"

// A process's handles are bounded only by its memory, which has a reserve
// of its own.
void HoldDescriptorReserve() {}

void ReleaseDescriptorReserve() {}

void RetakeDescriptorReserve() {}
