// SPDX-License-Identifier: GPL-3.0-or-later
// Sets the walk's policy whole for the life of a test's scope.
#pragma once

#include "Listado.h"

#include <utility>

// Installs policy as the walk's; puts the one before back at the end of the
// scope. A case builds its policy from the one in force (PolicyWith), so
// that what a run of the suite sets, such as its number of helpers, holds
// for all it does not change.
class ScopedWalkPolicy {
public:
  explicit ScopedWalkPolicy(const WalkPolicy& policy) : previous_(std::exchange(walkPolicy, policy)) {}
  ~ScopedWalkPolicy() { walkPolicy = previous_; }
  ScopedWalkPolicy(const ScopedWalkPolicy&) = delete;
  ScopedWalkPolicy& operator=(const ScopedWalkPolicy&) = delete;

private:
  WalkPolicy previous_;
};

// Returns the walk's policy in force, as change(policy) changes it.
template <class Change>
WalkPolicy PolicyWith(Change change) {
  WalkPolicy policy = walkPolicy;
  change(policy);
  return policy;
}

// Returns the walk's policy in force, but with helpers helpers.
inline WalkPolicy WithHelpers(int helpers) {
  return PolicyWith([helpers](WalkPolicy& policy) { policy.helpers = helpers; });
}

// Returns the walk's policy in force, but with a descriptor budget of budget.
inline WalkPolicy WithBudget(int budget) {
  return PolicyWith([budget](WalkPolicy& policy) { policy.descriptorBudget = budget; });
}
