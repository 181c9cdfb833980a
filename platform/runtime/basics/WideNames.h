// SPDX-License-Identifier: GPL-3.0-or-later
// Windows names between the system's UTF-16 and the program's UTF-8.
#pragma once

#include <string>
#include <string_view>

// Returns text, UTF-8, in UTF-16; invalid UTF-8 comes as U+FFFD.
std::wstring Widen(std::string_view text);

// Returns text, UTF-16, in UTF-8; a lone surrogate, which NTFS allows in a
// name, comes as U+FFFD, so the text no longer names the same entry.
std::string Narrow(std::wstring_view text);

// Returns the folder, in the system's own form, that folder (UTF-8, ending
// in '\') stands for when it is a direct subfolder of parent (its text
// ending in '\', and parentSystem the same folder as the system is asked
// for it): parentSystem followed by the subfolder's name and '\'. The name
// is lastName, the last entry the enumeration of parent gave, exactly as the
// system gave it, when folder names that entry; else it is widened from
// folder's text. Returns an empty text when folder is no direct subfolder
// of parent.
std::wstring SubfolderSystemFolder(std::string_view folder, std::string_view parent, std::wstring_view parentSystem,
                                   std::wstring_view lastName);

// Returns folder (UTF-8, its names between '\' or '/') as the system is to be
// asked for it: full, in the \\?\ form (\\?\UNC\ for a share), ending in
// '\', with "." and ".." parts resolved and every other name exactly as
// given, trailing dots and spaces included, where the system would strip
// them from any path not in that form. A drive-relative or relative folder
// is made full from the current folder of its drive or of the process, an
// empty one is the current folder, and one in the \\?\ or \\.\ form is
// taken as it stands.
std::wstring FullSystemFolder(std::string_view folder);

// Returns name, UTF-16 as the system gave it, as bytes that keep it exactly:
// UTF-8, a lone surrogate written as a three-byte sequence of its own, as
// UTF-8 would write its code point. Only WideOfSystemBytes reads them back.
std::string SystemBytes(std::wstring_view name);

// Returns the UTF-16 name that SystemBytes wrote as bytes.
std::wstring WideOfSystemBytes(std::string_view bytes);

// Returns the UTF-8 text of bytes written by SystemBytes: the same bytes,
// but each lone surrogate as U+FFFD, as Narrow writes it.
std::string TextOfSystemBytes(std::string_view bytes);
