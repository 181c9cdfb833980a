// SPDX-License-Identifier: GPL-3.0-or-later
// Replaces the event pump's hook for the life of a test's scope.
#pragma once

#include "Pump.h"

#include <functional>
#include <utility>

// Installs hook; puts the one installed before back when it goes out of
// scope. previous() runs that earlier hook, for a hook that wraps it.
class ScopedPumpHook {
public:
  explicit ScopedPumpHook(std::function<void()> hook) : previous_(SetProcessMessagesHook(std::move(hook))) {}
  ~ScopedPumpHook() { SetProcessMessagesHook(std::move(previous_)); }
  ScopedPumpHook(const ScopedPumpHook&) = delete;
  ScopedPumpHook& operator=(const ScopedPumpHook&) = delete;

  void previous() const {
    if (previous_) previous_();
  }

private:
  std::function<void()> previous_;
};
