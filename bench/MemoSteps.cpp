// SPDX-License-Identifier: GPL-3.0-or-later
// Times the steps a user takes through a long listing, near its top and
// near its end, in the real window offscreen.
//
// Usage: kd-bench-memo [--runs N] FOLDER
// Lists FOLDER (files, full paths, every level) with the Search, then times
// each step (keys and a wheel notch, each followed by the repaint it causes)
// N times with the caret near the top and near the end, and prints the
// median CPU time of each and the ratio of end to top. Then times how soon a
// new Search starts (its status text shown, the box empty) after the click,
// with the million lines in the box and with an empty box.
#include "Application.h"
#include "BenchWindow.h"
#include "Pump.h"
#include "Startup.h"
#include "UnidadMenuPrincipal.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Step {
  const char* name;
  std::function<void(QsciScintilla*)> act;
};

void Key(QsciScintilla* e, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(e, key, modifiers);
}

void Wheel(QsciScintilla* e, int notches) {
  QWidget* viewport = e->viewport();
  QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &event);
}

// Puts the caret on line and the view around it, outside the measurement.
void GoToLine(QsciScintilla* e, long line) {
  e->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, static_cast<unsigned long>(line));
  e->SendScintilla(QsciScintillaBase::SCI_VERTICALCENTRECARET);
  QApplication::processEvents();
}

double TimeStep(QsciScintilla* e, const Step& step, long line, int runs) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    GoToLine(e, line);
    double start = CpuSeconds();
    step.act(e);
    QApplication::processEvents();
    e->viewport()->repaint();
    samples.push_back(CpuSeconds() - start);
  }
  return Median(samples);
}

constexpr const char* kStarting = "Obteniendo ficheros/carpetas...";

// Clicks "Buscar" and returns the wall-clock seconds until the Search first
// lets events be handled, with its status text shown and the box empty; the
// Search is cancelled there. Returns a negative time when it was not so.
double TimeToStart(TformMenuPrincipal& f) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point clicked;
  double started = -1;
  std::function<void()> pump = SetProcessMessagesHook({});
  SetProcessMessagesHook([&] {
    if (started < 0) {
      started = std::chrono::duration<double>(Clock::now() - clicked).count();
      if (f.be->PanelText() != kStarting || f.mLista->LineCount() != 0) started = -1e9;
      f.bCancelar->Button()->click();
    }
    pump();
  });
  clicked = Clock::now();
  f.bObtener->Button()->click();
  SetProcessMessagesHook(pump);
  QApplication::processEvents();
  return started;
}

// Fills the box with the whole listing, then times the start of the next
// Search; returns the median of runs.
double TimeToStartAfterListing(TformMenuPrincipal& f, int runs, long lines) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    f.bObtener->Button()->click();
    QApplication::processEvents();
    if (static_cast<long>(f.mLista->LineCount()) != lines) return -1;
    samples.push_back(TimeToStart(f));
  }
  return Median(samples);
}

// Times the start of a Search whose box holds at most the few lines of a
// cancelled one; returns the median of runs.
double TimeToStartAfterCancel(TformMenuPrincipal& f, int runs) {
  std::vector<double> samples;
  TimeToStart(f);
  for (int i = 0; i < runs; ++i) samples.push_back(TimeToStart(f));
  return Median(samples);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  const char* folder = nullptr;
  bool help = false, unknown = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) help = true;
    else if (argv[i][0] == '-') unknown = true;  // a folder named so is given as ./-name
    else folder = argv[i];
  }
  if (help || unknown || !folder || runs < 1) {
    std::fprintf(help ? stdout : stderr, "usage: %s [--runs N] FOLDER\n", argv[0]);
    return help ? 0 : 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication application(argc, argv);
  PrepareApplication();
  TformMenuPrincipal& f = ShowWindowReadyToSearch(folder, false);
  f.bObtener->Button()->click();
  QApplication::processEvents();
  QsciScintilla* e = f.mLista->Editor();
  const long lines = static_cast<long>(f.mLista->LineCount());
  if (lines < 10000) {
    std::fprintf(stderr, "%s lists only %ld lines\n", folder, lines);
    return 1;
  }
  e->setFocus();

  const Step steps[] = {
      {"PageDown", [](QsciScintilla* e) { Key(e, Qt::Key_PageDown); }},
      {"PageUp", [](QsciScintilla* e) { Key(e, Qt::Key_PageUp); }},
      {"Down", [](QsciScintilla* e) { Key(e, Qt::Key_Down); }},
      {"Up", [](QsciScintilla* e) { Key(e, Qt::Key_Up); }},
      {"wheel notch down", [](QsciScintilla* e) { Wheel(e, -1); }},
      {"wheel notch up", [](QsciScintilla* e) { Wheel(e, 1); }},
  };
  const long top = 1000, end = lines - 1000;
  std::printf("%s: %ld lines, median CPU time of %d runs\n", folder, lines, runs);
  std::printf("  %-26s %10s %10s %8s\n", "step", "near top", "near end", "end/top");
  bool met = true;
  auto report = [&](const char* name, double atTop, double atEnd) {
    double ratio = atEnd / std::max(atTop, 1e-6);
    bool ok = ratio <= 2.0 && atEnd < 0.020;
    met = met && ok;
    std::printf("  %-26s %8.2f ms %8.2f ms %8.2f %s\n", name, atTop * 1e3, atEnd * 1e3, ratio, ok ? "" : "over target");
  };
  for (const Step& step : steps) report(step.name, TimeStep(e, step, top, runs), TimeStep(e, step, end, runs));
  report("Ctrl+Home / Ctrl+End",
         TimeStep(e, {"", [](QsciScintilla* e) { Key(e, Qt::Key_Home, Qt::ControlModifier); }}, end, runs),
         TimeStep(e, {"", [](QsciScintilla* e) { Key(e, Qt::Key_End, Qt::ControlModifier); }}, top, runs));
  std::printf("  target (end at most 2 x top and under 20 ms): %s\n", met ? "met" : "NOT met");

  const double afterListing = TimeToStartAfterListing(f, runs, lines);
  const double afterCancel = TimeToStartAfterCancel(f, runs);
  if (afterListing < 0 || afterCancel < 0) {
    std::fprintf(stderr, "a new Search did not start with its status text and an empty box\n");
    return 1;
  }
  std::printf("From the click on \"Buscar\" to the Search under way (status shown, box empty), median of %d:\n", runs);
  std::printf("  after %ld lines %8.2f ms, after an empty box %8.2f ms, ratio %.2f; under 50 ms: %s\n", lines,
              afterListing * 1e3, afterCancel * 1e3, afterListing / std::max(afterCancel, 1e-6),
              afterListing < 0.050 ? "met" : "NOT met");
  return 0;
}
