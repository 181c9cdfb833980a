// SPDX-License-Identifier: GPL-3.0-or-later
// What starting a helper thread asks first on every system: the test seam, and the bound on threads alive.
#pragma once

// Takes a place among the threads alive for one about to start. Returns
// false, taking none, when a test's seam says no (or runs out of memory
// saying it) or mostAlive are alive already. A place taken is given back
// with GiveBackThreadPlace once its thread has ended, or failed to start.
// Never throws.
bool TakeThreadPlace(int mostAlive);

// Gives back a place TakeThreadPlace took.
void GiveBackThreadPlace();
