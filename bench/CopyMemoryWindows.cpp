// SPDX-License-Identifier: GPL-3.0-or-later
// Measures on Windows the memory a copy of a listing takes, from Ctrl+C
// until another program has pasted it, beside the size of the listing.
//
// Usage: kd-bench-copy FOLDER WAY PASTE
// Lists FOLDER (files, full paths, every level) with the Search in the real
// window offscreen, selects the whole listing and copies it, WAY "program"
// as the text box copies, "cut" as the text box cuts (Ctrl+X), or "qt"
// through Qt's clipboard as the editor itself would copy; then runs PASTE
// (kd-paste), which reads the clipboard's
// text and checks it, while this program answers it. Prints the listing's
// size and the growth, beyond what was there before the copy, of the peak
// commit and the peak working set from the copy to the end of the paste,
// sampled every millisecond, and of the commit still held after it and
// once another program has put text of its own on the clipboard.
#include "Application.h"
#include "BenchWindow.h"
#include "ProcessMemoryWindows.h"
#include "Startup.h"
#include "UnidadMenuPrincipal.h"
#include "WideNames.h"

#include <windows.h>

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double kMiB = 1 << 20;

// The UTF-16 units, CR LF between lines, and their FNV-1a hash, that a
// paste of text (UTF-8, LF between lines) is to give; converted a line at
// a time by the system, so that no copy of the whole is made.
struct Expected {
  std::uint64_t units = 0;
  std::uint64_t hash = 14695981039346656037ull;

  void Add(const wchar_t* text, std::size_t length) {
    units += length;
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<std::uint16_t>(text[i])) * 1099511628211ull;
  }
};

Expected ExpectedPaste(std::string_view text) {
  Expected expected;
  std::vector<wchar_t> line;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    const int bytes = static_cast<int>(end - start);
    line.resize(bytes + 1);
    const int length = bytes ? MultiByteToWideChar(CP_UTF8, 0, text.data() + start, bytes, line.data(), bytes) : 0;
    expected.Add(line.data(), length);
    if (end == text.size()) break;
    expected.Add(L"\r\n", 2);
    start = end + 1;
  }
  return expected;
}

// Runs command and answers the window's messages until it ends; returns
// its exit code, or -1 when it could not start.
int RunAnswering(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    QApplication::processEvents();
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string way = argc == 4 ? argv[2] : "";
  if (way != "program" && way != "cut" && way != "qt") {
    std::fprintf(stderr, "usage: %s FOLDER program|cut|qt PASTE\n", argv[0]);
    return 2;
  }
  TApplication application(argc, argv);
  PrepareApplication();
  TformMenuPrincipal& f = ShowWindowReadyToSearch(argv[1], false);
  f.bObtener->Button()->click();
  QApplication::processEvents();
  if (f.be->PanelText().rfind("Proceso finalizado.", 0) != 0 || f.mLista->LineCount() == 0) {
    std::fprintf(stderr, "the Search did not complete: %s\n", f.be->PanelText().c_str());
    return 1;
  }
  const std::size_t listing = f.mLista->Text().size();
  const std::size_t lines = f.mLista->LineCount();
  const Expected expected = ExpectedPaste(f.mLista->Text());
  QsciScintilla* editor = f.mLista->Editor();
  editor->selectAll();

  const PROCESS_MEMORY_COUNTERS before = Counters();
  MemorySampler sampler;
  const bool asTheBox = way == "program";
  const std::wstring paste = L"\"" + Widen(argv[3]) + L"\" ";
  if (way == "cut") {
    QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18"));
    QApplication::sendEvent(editor, &cut);
  } else if (asTheBox) {
    editor->copy();
  } else {
    editor->QsciScintilla::copy();
  }
  const int pasted = RunAnswering(paste + std::to_wstring(expected.units) + L" " + std::to_wstring(expected.hash));
  sampler.Stop();
  const PROCESS_MEMORY_COUNTERS after = Counters();
  RunAnswering(paste + L"take");
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    Sleep(10);
  }
  const PROCESS_MEMORY_COUNTERS taken = Counters();

  const auto grown = [&](std::size_t peak, std::size_t base) {
    const double mib = (static_cast<double>(peak) - static_cast<double>(base)) / kMiB;
    return (mib < 0 ? "-" : "+") + std::to_string(static_cast<int>(std::abs(mib) + 0.5)) + " MiB (" +
           std::to_string(mib * kMiB / static_cast<double>(listing)).substr(0, 4) + " x)";
  };
  const char* how = way == "cut" ? "cut as the text box does" : asTheBox ? "copied as the text box does" : "copied through Qt";
  std::printf("%s, %s: %zu lines, listing %.1f MiB; pasted %s\n", argv[1], how, lines,
              listing / kMiB, pasted == 0 ? "exact" : pasted == 1 ? "DIFFERENT" : "NOTHING");
  std::printf("  beyond the listing, copy to paste: peak commit %s, peak working set %s; commit held after"
              " %s, once another program has copied %s\n",
              grown(sampler.PeakCommit(), before.PagefileUsage).c_str(),
              grown(sampler.PeakWorkingSet(), before.WorkingSetSize).c_str(),
              grown(after.PagefileUsage, before.PagefileUsage).c_str(),
              grown(taken.PagefileUsage, before.PagefileUsage).c_str());
  return pasted == 0 ? 0 : 1;
}
