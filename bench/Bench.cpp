// SPDX-License-Identifier: GPL-3.0-or-later
// Times the walk and the whole Search against find on the same folder.
//
// Usage: kd-bench [--runs N] [--folders] [--cold] FOLDER...
// For each folder, runs find (and fd, at its default threads and at 64, and
// bfs when installed), the walk alone with no helper reading ahead (a0) and
// into the line list (a), the walk begun at once after one cancelled (e)
// and the whole Search through the real window
// offscreen (b), taking turns, each in its own process; reports median
// times, their ratios to find (and fd), the peak resident memory of the
// Search (c), and per line and per byte of listing (d): the Search's time,
// what it takes beyond the walk, and its peak memory, so that growth with
// the size of the tree shows as figures that stay put. With --cold (as root) the kernel's caches are dropped before
// every measured run, and the program measured is first run on an empty
// folder, so that only the tree comes from the disk.
#include "Application.h"
#include "BenchWindow.h"
#include "FindFiles.h"
#include "Pump.h"
#include "Listado.h"
#include "Startup.h"
#include "UnidadMenuPrincipal.h"

#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// What one measured process reported.
struct Sample {
  double seconds = 0;      // as the child measured it, or wall time for find
  long peakKiB = 0;        // its peak resident memory
  double lines = 0;        // lines listed (ours)
  double listingBytes = 0; // size of the listing (ours)
};

// Runs argv with stdout to outPath (or a pipe read back into report) and
// returns its wall time and peak memory.
Sample Run(const std::vector<std::string>& args, const char* outPath, std::string* report) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (report) {
    if (pipe(pipeFds) != 0) std::exit(1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (report) {
    close(pipeFds[1]);
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) report->append(buffer, got);
    close(pipeFds[0]);
  }
  int status;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Sample s;
  s.seconds = Seconds(start);
  s.peakKiB = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  return s;
}

Sample RunOurs(const std::string& mode, const std::string& folder, bool folders) {
  std::string report;
  Sample s = Run({"/proc/self/exe", "--child", mode, folder, folders ? "folders" : "files"}, nullptr, &report);
  std::sscanf(report.c_str(), "%lf %lf %lf", &s.seconds, &s.lines, &s.listingBytes);
  return s;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool Installed(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// (a): the walk alone into the line list, full paths, no level limit;
// plain: with no helper reading ahead.
int ChildWalk(const std::string& folder, bool folders, bool plain) {
  if (plain) walkPolicy.helpers = 0;
  TStringList lista;
  auto start = Clock::now();
  RecorrerCarpeta(lista, folder, true, !folders, true, 0);
  double seconds = Seconds(start);
  std::printf("%.6f %zu %zu\n", seconds, lista.Count(), lista.TextSize());
  return 0;
}

// (e): the walk begun at once after a walk cancelled 0.8 s after its start
// (as "Cancelar" and "Buscar" clicked in turn), which leaves helpers inside
// their reads on a slow share: the time of the second walk.
int ChildWalkAfterCancel(const std::string& folder, bool folders) {
  const auto start = Clock::now();
  SetProcessMessagesHook([&] { cancelado = cancelado || Seconds(start) > 0.8; });
  TStringList cancelled;
  RecorrerCarpeta(cancelled, folder, true, !folders, true, 0);
  SetProcessMessagesHook({});
  cancelado = false;
  return ChildWalk(folder, folders, false);
}

// (b): the whole Search through the real window, from the click on "Buscar"
// until the summary is in the status bar and the text box has painted.
int ChildSearch(int argc, char** argv, const std::string& folder, bool folders) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication application(argc, argv);
  PrepareApplication();
  TformMenuPrincipal& f = ShowWindowReadyToSearch(folder, folders);

  auto start = Clock::now();
  f.bObtener->Button()->click();
  QApplication::processEvents();
  double seconds = Seconds(start);

  double lines = numCarpetas + numFicheros;
  if (f.be->PanelText().rfind("Proceso finalizado.", 0) != 0 || f.mLista->LineCount() != lines) {
    std::fprintf(stderr, "the Search did not complete: %s\n", f.be->PanelText().c_str());
    return 1;
  }
  std::printf("%.6f %.0f %zu\n", seconds, lines, f.mLista->Text().size() + 1);
  return 0;
}

// Empties the kernel's page, dentry and inode caches, so that the next run
// reads the disk. Needs root; returns whether it could.
bool DropCaches() {
  sync();
  FILE* control = std::fopen("/proc/sys/vm/drop_caches", "w");
  if (!control) return false;
  bool dropped = std::fputs("3", control) >= 0;
  return std::fclose(control) == 0 && dropped;
}

// One program measured on the folder, and how to run it on another.
struct Contender {
  Contender(std::string label, std::function<Sample(const std::string&)> run)
      : label(std::move(label)), run(std::move(run)) {}
  std::string label;
  std::function<Sample(const std::string& folder)> run;
  std::vector<double> seconds, peaks;
  Sample last;
};

void Bench(const std::string& folder, int runs, bool folders, bool cold, const std::string& empty) {
  const char* type = folders ? "d" : "f";
  std::string out = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kd-bench-find.txt";
  auto external = [&](std::vector<std::string> args) {
    return [args, out](const std::string& at) {
      std::vector<std::string> command = args;
      for (auto& a : command)
        if (a == "FOLDER") a = at;
      return Run(command, out.c_str(), nullptr);
    };
  };
  std::vector<Contender> contenders;
  contenders.emplace_back(folders ? "find -type d" : "find -type f", external({"find", "FOLDER", "-type", type}));
  if (Installed("fdfind")) {
    contenders.emplace_back(std::string("fd -u -t ") + type, external({"fdfind", "-u", "-t", type, ".", "FOLDER"}));
    // As many listings at once as the walk's helpers may have.
    contenders.emplace_back(std::string("fd -u -j 64 -t ") + type,
                            external({"fdfind", "-u", "-j", "64", "-t", type, ".", "FOLDER"}));
  }
  if (Installed("bfs")) contenders.emplace_back(std::string("bfs -type ") + type, external({"bfs", "FOLDER", "-type", type}));
  contenders.emplace_back("(a0) walk, no read-ahead",
                          [folders](const std::string& at) { return RunOurs("plain-walk", at, folders); });
  contenders.emplace_back("(a) walk into the list", [folders](const std::string& at) { return RunOurs("walk", at, folders); });
  contenders.emplace_back("(e) walk after a cancel",
                          [folders](const std::string& at) { return RunOurs("walk-after-cancel", at, folders); });
  contenders.emplace_back("(b) Search in the window", [folders](const std::string& at) { return RunOurs("search", at, folders); });
  for (int i = 0; i < runs; ++i) {
    for (Contender& c : contenders) {
      if (cold) {
        if (!DropCaches()) {
          std::fprintf(stderr, "cold runs need root, to drop the caches\n");
          std::exit(1);
        }
        c.run(empty);  // the program itself, not the tree, comes from the cache
      }
      c.last = c.run(folder);
      c.seconds.push_back(c.last.seconds);
      c.peaks.push_back(c.last.peakKiB);
    }
  }
  std::remove(out.c_str());
  const double findMedian = Median(contenders.front().seconds);
  const Contender& search = contenders.back();
  const Contender& afterCancel = contenders[contenders.size() - 2];
  const Contender& walk = contenders[contenders.size() - 3];
  const Contender& plainWalk = contenders[contenders.size() - 4];
  const bool fd = contenders[1].label.starts_with("fd");
  const double fdMedian = fd ? Median(contenders[1].seconds) : 0;
  const double listingMiB = search.last.listingBytes / (1024.0 * 1024.0);
  std::printf("%s (%s mode, %s): %.0f lines, listing %.1f MiB, median of %d runs\n", folder.c_str(),
              folders ? "folder" : "file", cold ? "cold" : "warm", search.last.lines, listingMiB, runs);
  for (const Contender& c : contenders) {
    const double median = Median(c.seconds);
    std::printf("  %-28s %9.3f s %8.2f x find", c.label.c_str(), median, median / findMedian);
    if (fd) std::printf(" %8.2f x fd", median / fdMedian);
    std::printf("\n");
  }
  std::printf("  %-28s %9.2f (read-ahead may only make the walk faster: 1 or less)\n", "    (a) / (a0)",
              Median(walk.seconds) / Median(plainWalk.seconds));
  std::printf("  %-28s %9.2f (a walk right after a cancel grows as a first one does: about 1)\n", "    (e) / (a)",
              Median(afterCancel.seconds) / Median(walk.seconds));
  const double searchPeakMiB = Median(search.peaks) / 1024.0;
  std::printf("  %-28s %9.1f MiB (limit 1.5 x listing + 40 MiB = %.1f MiB)\n", "(c) peak memory of (b)",
              searchPeakMiB, 1.5 * listingMiB + 40);
  std::printf("  %-28s %9.1f MiB (find %.1f MiB)\n", "    peak memory of (a)", Median(walk.peaks) / 1024.0,
              Median(contenders.front().peaks) / 1024.0);
  const double lines = std::max(search.last.lines, 1.0);
  const double beyondWalk = Median(search.seconds) - Median(walk.seconds);
  std::printf("  %-28s %9.3f us per line, (b) - (a) %.2f ms per MiB (limit 1), %.2f bytes of (c) per byte\n",
              "(d) (b) per line and byte", Median(search.seconds) / lines * 1e6,
              beyondWalk * 1000 / std::max(listingMiB, 1e-9), searchPeakMiB / std::max(listingMiB, 1e-9));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
    bool folders = std::strcmp(argv[4], "folders") == 0;
    if (std::strcmp(argv[2], "walk") == 0) return ChildWalk(argv[3], folders, false);
    if (std::strcmp(argv[2], "plain-walk") == 0) return ChildWalk(argv[3], folders, true);
    if (std::strcmp(argv[2], "walk-after-cancel") == 0) return ChildWalkAfterCancel(argv[3], folders);
    return ChildSearch(argc, argv, argv[3], folders);
  }
  int runs = 5;
  bool folders = false, cold = false, help = false, unknown = false;
  std::vector<std::string> targets;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--folders") == 0) folders = true;
    else if (std::strcmp(argv[i], "--cold") == 0) cold = true;
    else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) help = true;
    else if (argv[i][0] == '-') unknown = true;  // a folder named so is given as ./-name
    else targets.push_back(argv[i]);
  }
  if (help || unknown || targets.empty() || runs < 1) {
    std::fprintf(help ? stdout : stderr, "usage: %s [--runs N] [--folders] [--cold] FOLDER...\n", argv[0]);
    return help ? 0 : 2;
  }
  char emptyTemplate[] = "/tmp/kd-bench-empty-XXXXXX";
  const std::string empty = mkdtemp(emptyTemplate) ? emptyTemplate : "/nonexistent";
  for (const auto& folder : targets) Bench(folder, runs, folders, cold, empty);
  rmdir(empty.c_str());
  return 0;
}
