// SPDX-License-Identifier: GPL-3.0-or-later
// Failures raised by the layer: every one carries the message the user sees.
#pragma once

#include <stdexcept>
#include <string>

// Base of every failure the program reports; what() is the message shown.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A text that does not convert to the number asked for.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};
