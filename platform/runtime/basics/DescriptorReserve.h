// SPDX-License-Identifier: GPL-3.0-or-later
// A few descriptors held back for the window, for when a walk leaves none.
#pragma once

// Holds back a few descriptors (on Windows, whose handles do not run out so,
// nothing), unless they are held already or taking them would leave the
// process fewer free than that many again: the reserve must never be what
// leaves the window short. The window's painting needs a descriptor now and
// then (a new shared-memory segment for a window, or one resized); without
// one it breaks for good.
void HoldDescriptorReserve();

// Lets the descriptors held back go, for the window's painting and its
// failure box, once a walk has found no descriptor left.
void ReleaseDescriptorReserve();

// Holds back again, as HoldDescriptorReserve does, the descriptors let go
// since they were last held, if any.
void RetakeDescriptorReserve();
