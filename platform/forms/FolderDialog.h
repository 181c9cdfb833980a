// SPDX-License-Identifier: GPL-3.0-or-later
// The folder chooser.
#pragma once

#include <string>

class TControl;

// Opens a modal folder chooser over owner's window, titled caption and
// showing start, and returns the folder picked (in UTF-8, without a trailing
// delimiter) or an empty text when the user cancels. On Windows it is the
// system's own chooser; elsewhere Qt's, in the program's language, whose
// memory of the folders visited goes to a scratch folder that is removed
// again before this returns. Neither writes any setting of the program's.
std::string SelectDirectory(const TControl& owner, const std::string& caption, const std::string& start);
