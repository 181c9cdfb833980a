// SPDX-License-Identifier: GPL-3.0-or-later
// What the process needs of the runtime before its first thread starts.
#pragma once

// Readies the process for the program; call once, before any thread is
// started (the application object calls it first of all):
// - two allocation arenas for all threads (glibc), each thread's own having
//   set 64 MiB of address space aside, which an address-space limit counts;
//   a thread that has allocated keeps the arena it had, so this must come
//   before the first;
// - the open-file limit raised to its hard limit, for deep walks;
// - a few descriptors held back for the window (DescriptorReserve.h).
void PrepareRuntime();
