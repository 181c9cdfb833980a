// SPDX-License-Identifier: GPL-3.0-or-later
// The start of the program, shared by the program, its tests and its benchmarks.
#pragma once

// Gives the application object the program's title, version record and
// icon; on Windows also marks the program as running, for its installer.
// Call once, right after the application object has been created.
void PrepareApplication();
