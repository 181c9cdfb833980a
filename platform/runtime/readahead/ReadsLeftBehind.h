// SPDX-License-Identifier: GPL-3.0-or-later
// The folders under which reads were left behind by walks that ended before them: where reads hang.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// Notes that reads of folders at or below folder (a folder's text, with its
// trailing delimiter) were left behind, still inside the system, by a walk
// that has ended. Returns the note, to give back with ForgetReadsLeftBehind
// once the last of them has returned. Throws std::bad_alloc when memory
// runs out.
std::uint64_t NoteReadsLeftBehind(std::string folder);

// Gives back a note of NoteReadsLeftBehind. Never throws.
void ForgetReadsLeftBehind(std::uint64_t note);

// Returns whether reads left behind under a folder noted still run, folder
// being at or below it, their walk having ended at least hangingAfter ago:
// a read of folder would then hang, as they do, for all that is known.
// Never throws.
bool ReadsLeftBehindOver(std::string_view folder, std::chrono::milliseconds hangingAfter);
