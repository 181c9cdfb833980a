// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a clean-up however the enclosing block is left.
#pragma once

#include <utility>

// Calls its action when it goes out of scope, by return or by exception.
template <class Action>
class Finally {
public:
  explicit Finally(Action action) : action_(std::move(action)) {}
  ~Finally() { action_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

private:
  Action action_;
};
