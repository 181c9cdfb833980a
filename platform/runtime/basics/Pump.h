// SPDX-License-Identifier: GPL-3.0-or-later
// The hook through which long work lets the user interface handle its events.
#pragma once

#include <functional>

// Installs the routine ProcessMessages calls; an empty one makes it do nothing.
// Returns the routine installed before, so that a caller can put it back.
std::function<void()> SetProcessMessagesHook(std::function<void()> hook);

// Handles all pending user-interface events through the installed hook, then
// returns. Does nothing while no hook is installed.
void ProcessMessages();
