// SPDX-License-Identifier: GPL-3.0-or-later
// The folder chooser.
#pragma once

#include <string>

class TControl;

// Opens a modal folder chooser over owner's window, titled caption and
// showing start, and returns the folder picked (in UTF-8, without a trailing
// delimiter) or an empty text when the user cancels. Reads and writes no
// settings of the user's: whatever the chooser remembers goes to a scratch
// folder that is removed again before this returns.
std::string SelectDirectory(const TControl& owner, const std::string& caption, const std::string& start);
