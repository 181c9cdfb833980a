// SPDX-License-Identifier: GPL-3.0-or-later
// Measures on Windows the memory a Search takes beside the size of its
// listing.
//
// Usage: kd-bench-memory FOLDER
// Lists FOLDER (files, full paths, every level) with the Search in the real
// window offscreen and prints the listing's size and lines, the process's
// peak commit as the system counts it (PeakPagefileUsage), the peak of its
// commit sampled every millisecond (Wine keeps no peak of its own and
// counts resident private memory), and the peak working set, in MiB, with
// the limit 1.5 x listing + 40 MiB; and the commit at rest before the click.
#include "Application.h"
#include "BenchWindow.h"
#include "ProcessMemoryWindows.h"
#include "Startup.h"
#include "UnidadMenuPrincipal.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>

namespace {

constexpr double kMiB = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  TApplication application(argc, argv);
  PrepareApplication();
  TformMenuPrincipal& f = ShowWindowReadyToSearch(argv[1], false);
  const PROCESS_MEMORY_COUNTERS atRest = Counters();
  MemorySampler sampler;
  f.bObtener->Button()->click();
  QApplication::processEvents();
  sampler.Stop();
  const std::size_t sampled = sampler.PeakCommit();
  const std::size_t listing = f.mLista->Text().size() + 1;
  if (f.be->PanelText().rfind("Proceso finalizado.", 0) != 0 || f.mLista->LineCount() == 0) {
    std::fprintf(stderr, "the Search did not complete: %s\n", f.be->PanelText().c_str());
    return 1;
  }
  const PROCESS_MEMORY_COUNTERS counters = Counters();
  std::printf("%s: %zu lines, listing %.1f MiB; commit at rest, before the click, %.1f MiB\n", argv[1],
              f.mLista->LineCount(), listing / kMiB, atRest.PagefileUsage / kMiB);
  std::printf("  peak commit (PeakPagefileUsage) %.1f MiB, sampled every ms %.1f MiB, peak working set %.1f MiB;"
              " limit 1.5 x listing + 40 MiB = %.1f MiB\n",
              counters.PeakPagefileUsage / kMiB, sampled / kMiB, counters.PeakWorkingSetSize / kMiB,
              1.5 * listing / kMiB + 40);
  return 0;
}
