// SPDX-License-Identifier: GPL-3.0-or-later
// The attribute bits of a folder entry as the system reports it.
#pragma once

#ifdef _WIN32
// Returns the attribute bits of an entry whose attributes and reparse tag
// FindFirstFileExW gave: the system's own, with faSymLink besides for a
// reparse point that may stand for another place (a junction, a symbolic
// link, a tag not known, 0 included, as Wine reports links), so that a
// folder one is never entered; those known to stand for none, such as files
// kept in the cloud, are plain entries.
int AttributesOf(unsigned long attributes, unsigned long reparseTag);
#else

// Returns the attribute bits (faDirectory, faSymLink, faHidden) of the entry
// name of the folder dirFd whose type getdents64 gave as type: from the type
// when that says enough, from stat when it does not (an unknown type, or a
// link, a folder when it leads to one). Safe on any thread.
int AttributesOf(int dirFd, const char* name, unsigned char type);

// Returns whether AttributesOf needs stat for an entry of that type.
bool NeedsStat(unsigned char type);
#endif
