// SPDX-License-Identifier: GPL-3.0-or-later
// The attribute bits of a folder entry as Linux reports it.
#pragma once

struct dirent64;

// Returns the attribute bits (faDirectory, faSymLink, faHidden) of entry, an
// entry of the folder dirFd: from its type when that says enough, from stat
// when it does not (an unknown type, or a link, a folder when it leads to
// one). Safe on any thread.
int AttributesOf(int dirFd, const dirent64& entry);
