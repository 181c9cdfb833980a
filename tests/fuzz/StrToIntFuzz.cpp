// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: StrToInt on any bytes neither crashes nor disagrees with
// the reference statement of its rules.
#include "Convert.h"
#include "Exceptions.h"
#include "StrToIntReference.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<std::int32_t> converted;
  try {
    converted = StrToInt(text);
  } catch (const EConvertError& e) {
    // what() is a C string: a NUL in the text ends the message there.
    const std::string message = "'" + text + "' is not a valid integer value";
    if (std::strcmp(e.what(), message.c_str()) != 0) std::abort();
  }
  if (converted != ReferenceStrToInt(text)) std::abort();
  return 0;
}
