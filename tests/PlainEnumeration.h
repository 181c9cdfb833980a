// SPDX-License-Identifier: GPL-3.0-or-later
// Turns off reading folders ahead for the life of a test's scope.
#pragma once

#include "ScopedWalkPolicy.h"

// For tests about the walk's own pump points, or about the exact lines of
// a tree that changes during the walk: the plain enumeration reads each
// folder only when the walk enters it, so nothing is seen early and the walk
// never waits for a helper.
class PlainEnumeration : ScopedWalkPolicy {
public:
  PlainEnumeration() : ScopedWalkPolicy(WithHelpers(0)) {}
};
