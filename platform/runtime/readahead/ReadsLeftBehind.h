// SPDX-License-Identifier: GPL-3.0-or-later
// The volumes on which reads were left behind by walks that ended before them: where reads hang.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

// Notes that reads on the volume of folder (a folder's text, with its
// trailing delimiter; Volume.h) were left behind, still inside the system,
// by a walk that has ended. Returns the note, to give back with
// ForgetReadsLeftBehind once the last of them has returned; 0, noting
// nothing, when memory runs out (a read that hangs there may then block a
// walk that reads alone). Never throws.
std::uint64_t NoteReadsLeftBehind(std::string_view folder);

// Gives back a note of NoteReadsLeftBehind. Never throws.
void ForgetReadsLeftBehind(std::uint64_t note);

// Returns whether reads left behind on a volume noted still run, folder
// being on it, their walk having ended at least hangingAfter ago:
// a read of folder would then hang, as they do, for all that is known.
// Never throws.
bool ReadsLeftBehindOver(std::string_view folder, std::chrono::milliseconds hangingAfter);
