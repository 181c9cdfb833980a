// SPDX-License-Identifier: GPL-3.0-or-later
// Which volume a folder is on, told from its text alone: reading nothing of the volume, which may not answer.
#pragma once

#include <string>
#include <string_view>

// Returns the text of the root of the volume the folder with the text folder
// is on, with its trailing delimiter: on Linux the longest mount point
// (from the process's mount table) that the folder is at or below, a
// relative text taken from the current folder; on Windows the drive
// ("D:\") or the share ("\\server\share\"), as the text names them. "/"
// (Linux) or "" (Windows) when the text, or the mount table, tells none.
// Throws std::bad_alloc when memory runs out.
std::string VolumeOf(std::string_view folder);
