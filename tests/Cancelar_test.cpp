// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowDriver.h"

#include "Listado.h"
#include "PumpHook.h"
#include "Lines.h"
#include "ReadAheadFixture.h"
#include "ScopedWalkPolicy.h"
#include "SysError.h"
#include "TreeFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace {

// Runs the event loop, first queued to run in it. Returns whether the loop
// ended of itself within 10 s; else it is ended then. Nothing of it is left
// to run once it has returned.
bool LoopEndsOfItselfAfter(const std::function<void()>& first) {
  bool timedOut = false;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [&] {
    timedOut = true;
    QApplication::exit(1);
  });
  limit.start(10000);
  QTimer::singleShot(0, &limit, first);
  QApplication::exec();
  return !timedOut;
}

// Five folders of four files, each with a subfolder of two files.
void FillTree(TreeFixture& tree) {
  for (char top = 'a'; top <= 'e'; ++top) {
    std::string folder(1, top);
    tree.Add("d " + folder);
    for (int i = 0; i < 4; ++i) tree.Add("f " + folder + "/f" + std::to_string(i));
    tree.Add("d " + folder + "/sub");
    for (int i = 0; i < 2; ++i) tree.Add("f " + folder + "/sub/g" + std::to_string(i));
  }
}

// Runs the real pump, and at its k-th call first clicks the real bCancelar.
class CancelAtPump {
public:
  CancelAtPump(TformMenuPrincipal& form, int k)
      : hook_([this, &form, k] {
          ++pumps_;
          if (pumps_ == k) {
            linesBeforeClick_ = numFicheros + numCarpetas;
            QTest::mouseClick(form.bCancelar->Button(), Qt::LeftButton);
            statusAfterClick_ = form.be->PanelText();
            cancelEnabledAfterClick_ = form.bCancelar->Enabled();
          }
          hook_.previous();
        }) {}

  int pumps_ = 0;
  double linesBeforeClick_ = -1;
  std::string statusAfterClick_;
  bool cancelEnabledAfterClick_ = true;

private:
  ScopedPumpHook hook_;
};

struct CancelCase {
  const char* name;
  bool ficheros;
  friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class Cancel : public testing::TestWithParam<CancelCase> {
protected:
  void SetUp() override { FillTree(tree); }
  TreeFixture tree;
};

TEST_P(Cancel, keeps_exactly_the_lines_listed_before_the_click) {
  const bool ficheros = GetParam().ficheros;
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  const Lines full = w.Search(tree.Root(), true, ficheros);
  ASSERT_GE(full.size(), 10u);

  Lines kept;
  double before = 0;
  {
    CancelAtPump cancel(f, 4);
    kept = w.Search(tree.Root(), true, ficheros);
    before = cancel.linesBeforeClick_;
    EXPECT_EQ(cancel.statusAfterClick_, "Cancelando proceso...");
    EXPECT_FALSE(cancel.cancelEnabledAfterClick_);
    EXPECT_EQ(cancel.pumps_, 4) << "the walk went on after the click";
  }
  ASSERT_GT(before, 0);
  EXPECT_EQ(kept, Lines(full.begin(), full.begin() + static_cast<long>(before)));
  EXPECT_EQ(w.Status(), ficheros ? Summary(0, kept.size()) : Summary(kept.size(), 0));
  EXPECT_FALSE(f.bCancelar->Enabled());
  EXPECT_TRUE(f.bObtener->Enabled());

  EXPECT_EQ(w.Search(tree.Root(), true, ficheros), full) << "a run after a cancel lists in full";
}

INSTANTIATE_TEST_SUITE_P(Modes, Cancel,
                         testing::Values(CancelCase{"files", true}, CancelCase{"folders", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CancelWindow, run_without_subcarpetas_never_pumps) {
  TreeFixture tree;
  FillTree(tree);
  WindowDriver w;
  int pumps = 0;
  ScopedPumpHook hook([&] { ++pumps; });
  Lines lines = w.Search(tree.Root(), false, true);
  EXPECT_EQ(pumps, 0);
  EXPECT_TRUE(lines.empty());  // the start folder holds only folders
}

TEST(CancelWindow, closing_during_a_run_ends_the_program_promptly) {
  TreeFixture tree;
  FillTree(tree);
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  w.Type(f.txtRuta, tree.Root());
  w.Type(f.txtNivel, "0");

  int pumps = 0, pumpsAfterClose = -1;
  std::optional<ScopedPumpHook> hook;
  hook.emplace([&] {
    ++pumps;
    if (pumps == 2) {
      f.Close();
      pumpsAfterClose = 0;
    } else if (pumpsAfterClose >= 0) {
      ++pumpsAfterClose;
    }
    hook->previous();
  });
  EXPECT_TRUE(LoopEndsOfItselfAfter([&] { QTest::mouseClick(f.bObtener->Button(), Qt::LeftButton); }))
      << "the event loop did not end";
  EXPECT_EQ(pumpsAfterClose, 0) << "the walk went on after the close";
  EXPECT_FALSE(f.Widget()->isVisible());
  EXPECT_LT(f.mLista->LineCount(), 30u);
}

// Closed while its start folder is being opened, the close coming in while
// the read keeps the window waiting, as from a share that answers late and
// then with an error: the failure box comes after the close, and once it is
// closed the program ends, though no window of it is left to close.
TEST(CancelWindow, closed_during_a_run_that_ends_in_a_failure_box_the_program_ends_after_the_box) {
  TreeFixture tree;
  FillTree(tree);
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  bool closed = false;
  ScopedSeam seam(ReadAheadSeam{.openError = [&](std::string_view) {
    if (!std::exchange(closed, true)) QMetaObject::invokeMethod(f.Widget(), &QWidget::close, Qt::QueuedConnection);
    return NotAnsweringCode();
  }});
  w.Type(f.txtRuta, tree.Root());
  w.SetCheck(f.opSubCarpetas, false);
  SeenBox box;
  const bool ended = LoopEndsOfItselfAfter([&] {
    box = WindowDriver::Watching([&] { QTest::mouseClick(f.bObtener->Button(), Qt::LeftButton); });
  });

  ASSERT_TRUE(closed) << "the start folder was never opened";
  EXPECT_TRUE(box.shown);
  EXPECT_TRUE(ended) << "the event loop did not end after the box";
  EXPECT_FALSE(f.Widget()->isVisible());
}

// A read that does not return, as from a share that stopped answering, of a
// folder the walk is about to enter: "Cancelar", or closing the window,
// takes effect while the read still blocks.
struct BlockedReadCase {
  const char* name;
  bool close;  // close the window, else click "Cancelar"
  friend void PrintTo(const BlockedReadCase& c, std::ostream* os) { *os << c.name; }
};

class DuringABlockedRead : public testing::TestWithParam<BlockedReadCase> {};

TEST_P(DuringABlockedRead, the_search_ends_without_waiting_for_the_read) {
  TreeFixture tree;
  FillTree(tree);
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  Blocker blocker(tree.Path("c/"), false);
  bool stillBlockedAtTheEnd = false;
  {
    ScopedSeam seam(blocker.Seam());
    w.Type(f.txtRuta, tree.Root());
    w.Type(f.txtNivel, "0");
    bool clicked = false;
    std::optional<ScopedPumpHook> hook;
    hook.emplace([&] {
      if (!clicked && blocker.Blocked()) {
        clicked = true;
        if (GetParam().close) f.Close();
        else QTest::mouseClick(f.bCancelar->Button(), Qt::LeftButton);
      }
      hook->previous();
    });
    w.Click(f.bObtener);
    stillBlockedAtTheEnd = blocker.Blocked();
    ASSERT_TRUE(clicked) << "the walk never waited for the blocked read";
    blocker.Release();
  }
  EXPECT_TRUE(stillBlockedAtTheEnd);
  EXPECT_TRUE(f.bObtener->Enabled());
  EXPECT_FALSE(f.bCancelar->Enabled());
  EXPECT_EQ(f.Widget()->isVisible(), !GetParam().close);
  for (const auto& line : w.MemoLines()) {
    EXPECT_FALSE(line.starts_with(tree.Path("c/"))) << line;
  }
}

#ifndef _WIN32
// Returns whether "..." opens Qt's folder chooser, which is then closed. (On
// Windows the chooser is the system's, which the suites, drawing offscreen,
// cannot show; the shipped-program check opens it.)
bool ChooserOpens(TformMenuPrincipal& f) {
  bool opened = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      opened = true;
      chooser->reject();
    }
  });
  watcher.start(50);
  QTest::mouseClick(f.bRuta->Button(), Qt::LeftButton);
  return opened;
}
#endif

// A read held for good, as by a share that stopped answering: once its
// Search is cancelled, a Search of another folder is whole and "..." opens
// the folder chooser, the helper still inside the read.
TEST(AfterABlockedRead, a_search_of_another_folder_is_whole_and_the_chooser_opens) {
  TreeFixture dead{{"d x"}}, other;
  FillTree(other);
  const Lines whole = Listing(other.Root(), true, 0);
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  Blocker blocker(dead.Path(""), true);
  ScopedSeam seam(blocker.Seam());
  {
    w.Type(f.txtRuta, dead.Root());
    ScopedPumpHook hook([&] {
      if (blocker.Blocked() && f.bCancelar->Enabled()) QTest::mouseClick(f.bCancelar->Button(), Qt::LeftButton);
    });
    w.Click(f.bObtener);
  }
  ASSERT_TRUE(blocker.Blocked());
  EXPECT_EQ(w.Search(other.Root(), true, true), whole);
#ifndef _WIN32
  EXPECT_TRUE(ChooserOpens(f));
#endif
  EXPECT_TRUE(blocker.Blocked()) << "the read was to be held all along";
  blocker.Release();
}

// A share that never answers, searched and cancelled 200 times in a row:
// each "Cancelar" takes effect within 0.2 s; past the bound on threads left
// behind in its reads, a Search says at once that the folder does not
// answer. Then the window closes when asked, and the program ends.
TEST(AfterABlockedRead, two_hundred_cancelled_searches_then_the_window_closes_and_the_program_ends) {
  constexpr auto kMostAfterCancel = std::chrono::milliseconds(200);
  TreeFixture dead{{"d x"}};
  const std::string start = dead.Path("");
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  Blocker blocker(start, true);
  ScopedSeam seam(blocker.Seam());
  ScopedWalkPolicy policy(PolicyWith([](WalkPolicy& p) { p.hangingMilliseconds = 0; }));
  w.Type(f.txtRuta, dead.Root());
  int helped = 0, notAnswering = 0;
  auto slowest = std::chrono::steady_clock::duration::zero();
  for (int search = 1; search <= 200; ++search) {
    std::optional<std::chrono::steady_clock::time_point> clickedAt;
    std::optional<ScopedPumpHook> hook;
    hook.emplace([&] {
      if (!clickedAt && blocker.TimesBlocked() > helped && f.bCancelar->Enabled()) {
        clickedAt = std::chrono::steady_clock::now();
        QTest::mouseClick(f.bCancelar->Button(), Qt::LeftButton);
      }
      hook->previous();
    });
    const auto began = std::chrono::steady_clock::now();
    const SeenBox box = w.Click(f.bObtener);
    const auto ended = std::chrono::steady_clock::now();
    if (clickedAt) {
      ++helped;
      slowest = std::max(slowest, ended - *clickedAt);
      EXPECT_FALSE(box.shown) << "Search " << search;
    } else {
      ++notAnswering;
      slowest = std::max(slowest, ended - began);
      EXPECT_EQ(box.text, "No se pudo leer la carpeta " + start + ": " + SysErrorMessage(NotAnsweringCode()) + ".")
          << "Search " << search;
    }
  }
  EXPECT_GE(helped, 64) << "the Search gave up on the folder too soon";
  EXPECT_GT(notAnswering, 0) << "the threads left behind were never bounded";
  EXPECT_LE(slowest, kMostAfterCancel);

  EXPECT_TRUE(LoopEndsOfItselfAfter([&] { f.Close(); })) << "the event loop did not end after the close";
  EXPECT_FALSE(f.Widget()->isVisible());
  blocker.Release();
}

INSTANTIATE_TEST_SUITE_P(Actions, DuringABlockedRead,
                         testing::Values(BlockedReadCase{"cancel", false}, BlockedReadCase{"close", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
