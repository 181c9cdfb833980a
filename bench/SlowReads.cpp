// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the walk where every folder read waits, as on a file server's
// share: with helpers reading ahead against the plain walk, in one process.
//
// Usage: kd-bench-slow-reads FOLDER DELAY_MS RUNS
// Walks FOLDER (files, full paths, every level) RUNS times each way, taking
// turns, with DELAY_MS put before every folder read: the plain walk's on
// its own thread, the helpers' on theirs. Prints the median seconds of
// each, and last the line "read-ahead/plain R", R the ratio of medians.
// Where the system's own reads cannot wait (Wine reads folders under one
// process-wide lock), this is how the read-ahead's gain can be shown.
#include "FindFiles.h"
#include "Listado.h"
#include "ReadAheadSeam.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Walks folder with helpers read-ahead threads (0: the plain walk).
// Returns the seconds taken; lines gets the listing's line count.
double TimedWalk(const std::string& folder, int helpers, std::size_t& lines) {
  const WalkPolicy previous = std::exchange(walkPolicy, WalkPolicy{.helpers = helpers});
  TStringList lista;
  const auto start = Clock::now();
  RecorrerCarpeta(lista, folder, true, true, true, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  walkPolicy = previous;
  lines = lista.Count();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER DELAY_MS RUNS\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const auto delay = std::chrono::milliseconds(std::atoi(argv[2]));
  const int runs = std::max(1, std::atoi(argv[3]));
  const ReadAheadSeam seam{.beforeRead = [delay](std::string_view, bool) {
                             std::this_thread::sleep_for(delay);
                             return true;
                           },
                           .plainRead = [delay](std::string_view) { std::this_thread::sleep_for(delay); }};
  SetReadAheadSeam(&seam);
  std::vector<double> plain, ahead;
  std::size_t plainLines = 0, aheadLines = 0;
  for (int run = 0; run < runs; ++run) {
    plain.push_back(TimedWalk(folder, 0, plainLines));
    ahead.push_back(TimedWalk(folder, 64, aheadLines));
    if (plainLines != aheadLines || plainLines == 0) {
      std::fprintf(stderr, "the walks differ: %zu lines plain, %zu read ahead\n", plainLines, aheadLines);
      return 1;
    }
  }
  std::printf("%s: %zu lines, %lld ms before every folder read, median of %d runs\n", folder.c_str(), plainLines,
              static_cast<long long>(delay.count()), runs);
  std::printf("  plain walk       %9.3f s\n", Median(plain));
  std::printf("  read-ahead walk  %9.3f s\n", Median(ahead));
  std::printf("read-ahead/plain %.2f\n", Median(ahead) / Median(plain));
  return 0;
}
