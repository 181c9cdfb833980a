// SPDX-License-Identifier: GPL-3.0-or-later
#include "WalkRun.h"

#include "FindFiles.h"
#include "Listado.h"
#include "Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A run of a suite may set, in KD_READ_AHEAD_THREADS, how many helpers read
// ahead of every walk whose test sets no number of its own.
const bool helpersFromEnvironment = [] {
  const char* helpers = std::getenv("KD_READ_AHEAD_THREADS");
  if (helpers) walkPolicy.helpers = std::atoi(helpers);
  return helpers != nullptr;
}();

}  // namespace

WalkResult Walk(const std::string& ruta, bool subcarpetas, bool ficheros, bool rutaCompleta,
                std::int32_t nivel) {
  numCarpetas = numFicheros = 0;
  TStringList lista;
  RecorrerCarpeta(lista, ruta, subcarpetas, ficheros, rutaCompleta, nivel);
  WalkResult r{LinesOf(lista), numCarpetas, numFicheros};
  std::size_t folderLines = std::count_if(r.lines.begin(), r.lines.end(),
                                          [](const std::string& l) { return l.ends_with(PathDelim); });
  EXPECT_EQ(r.carpetas + r.ficheros, r.lines.size());
  if (!ficheros) {
    EXPECT_EQ(r.carpetas, folderLines);
  }
  return r;
}
