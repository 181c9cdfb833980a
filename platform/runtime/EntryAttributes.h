// SPDX-License-Identifier: GPL-3.0-or-later
// The attribute bits of a folder entry as Linux reports it.
#pragma once

// Returns the attribute bits (faDirectory, faSymLink, faHidden) of the entry
// name of the folder dirFd whose type getdents64 gave as type: from the type
// when that says enough, from stat when it does not (an unknown type, or a
// link, a folder when it leads to one). Safe on any thread.
int AttributesOf(int dirFd, const char* name, unsigned char type);

// Returns whether AttributesOf needs stat for an entry of that type.
bool NeedsStat(unsigned char type);
