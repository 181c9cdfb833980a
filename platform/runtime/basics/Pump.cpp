// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pump.h"

#include <utility>

namespace {
std::function<void()> processMessagesHook;
}

std::function<void()> SetProcessMessagesHook(std::function<void()> hook) {
  return std::exchange(processMessagesHook, std::move(hook));
}

void ProcessMessages() {
  // Calling an empty std::function would throw std::bad_function_call, hence the test.
  if (processMessagesHook) processMessagesHook();
}
