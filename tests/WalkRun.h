// SPDX-License-Identifier: GPL-3.0-or-later
// One folder walk from a clean state, as the Search command runs it.
#pragma once

#include "Lines.h"

#include <cstdint>
#include <string>

struct WalkResult {
  Lines lines;  // in walk order
  double carpetas = 0;
  double ficheros = 0;
};

// Zeroes the counters, walks ruta and returns the lines and counts; checks
// that the counters agree with the lines they count. Leaves cancelado as the
// caller set it.
WalkResult Walk(const std::string& ruta, bool subcarpetas, bool ficheros, bool rutaCompleta,
                std::int32_t nivel = 0);
