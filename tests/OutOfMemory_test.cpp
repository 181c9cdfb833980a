// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingAllocation.h"
#include "Lines.h"
#include "TreeFixture.h"
#include "WindowDriver.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kFiles = 4000;  // a listing of about 300 KiB

class OutOfMemory : public testing::Test {
protected:
  OutOfMemory() {
    tree.AddFiles("", kFiles, std::string(60, 'f'));
    w.Type(w.form().txtRuta, tree.Root());
    w.SetCheck(w.form().opSubCarpetas, false);
  }

  void ExpectOutOfMemoryBox(const SeenBox& box) {
    ASSERT_TRUE(AllocationFailed());
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(box.text, "Out of memory.");
  }

  TreeFixture tree;
  WindowDriver w;
};

// Which allocation of at least 200 KiB fails while the listing goes into the
// text box (the walk's list maps its memory from the system directly).
struct FailingStep {
  const char* name;
  int skip;
  friend void PrintTo(const FailingStep& c, std::ostream* os) { *os << c.name; }
};

class HandOver : public OutOfMemory, public testing::WithParamInterface<FailingStep> {};

TEST_P(HandOver, fails_cleanly_and_the_box_keeps_working) {
  TformMenuPrincipal& f = w.form();
  FailAllocationOfAtLeast(200 * 1024, GetParam().skip);
  ExpectOutOfMemoryBox(w.Click(f.bObtener));
  EXPECT_EQ(f.mLista->LineCount(), 0u);
  EXPECT_TRUE(f.bObtener->Enabled());
  EXPECT_TRUE(f.mLista->Enabled());
  EXPECT_FALSE(f.bCancelar->Enabled());

  QsciScintilla* editor = f.mLista->Editor();
  editor->setFocus();
  QTest::keyClicks(editor, "abc");
  EXPECT_EQ(w.MemoLines(), Lines{"abc"});
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.mLista->LineCount(), 0u) << "undo did not take the typing back";

  EXPECT_EQ(w.Search(tree.Root(), false, true).size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(w.Status(), Summary(0, kFiles));
  editor->setFocus();
  QTest::keyClicks(editor, "x");
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.mLista->LineCount(), static_cast<std::size_t>(kFiles));
}

INSTANTIATE_TEST_SUITE_P(OutOfMemory, HandOver,
                         testing::Values(FailingStep{"the_room_for_the_listing", 0},
                                         FailingStep{"the_piece_on_its_way", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Memory runs out once more while the failure box itself is being built:
// a plainer box still says so, and the window unlocks and goes on.
TEST_F(OutOfMemory, running_out_again_while_the_box_is_built_still_shows_a_box) {
  TformMenuPrincipal& f = w.form();
  TFailureHook report = SetFailureHook({});
  SetFailureHook([&](const std::exception& e) {
    FailAllocationOfAtLeast(1);
    report(e);
  });
  FailAllocationOfAtLeast(200 * 1024);
  const SeenBox box = w.Click(f.bObtener);
  SetFailureHook(report);
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.text, "Out of memory.");
  EXPECT_TRUE(f.bObtener->Enabled());
  EXPECT_FALSE(f.bCancelar->Enabled());
  EXPECT_EQ(w.Search(tree.Root(), false, true).size(), static_cast<std::size_t>(kFiles));
}

// The next Search empties the text box first; with no room for an empty
// document beside the listing, the listing goes first.
TEST_F(OutOfMemory, emptying_a_listing_with_no_room_for_a_new_document_lets_the_listing_go_first) {
  TformMenuPrincipal& f = w.form();
  ASSERT_EQ(w.Search(tree.Root(), false, true).size(), static_cast<std::size_t>(kFiles));
  FailAllocationOfAtLeast(1);
  EXPECT_NO_THROW(f.mLista->Clear());
  EXPECT_TRUE(AllocationFailed());
  EXPECT_EQ(f.mLista->LineCount(), 0u);
  QsciScintilla* editor = f.mLista->Editor();
  editor->setFocus();
  QTest::keyClicks(editor, "abc");
  EXPECT_EQ(w.MemoLines(), Lines{"abc"});
}

TEST_F(OutOfMemory, copying_the_listing_out_shows_the_box_and_leaves_the_listing_as_it_was) {
  TformMenuPrincipal& f = w.form();
  const Lines listed = w.Search(tree.Root(), false, true);
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(kFiles));
  QsciScintilla* editor = f.mLista->Editor();
  editor->setFocus();
  QApplication::clipboard()->clear();

  FailAllocationOfAtLeast(200 * 1024);
  ExpectOutOfMemoryBox(WindowDriver::Watching([&] {
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
  }));
  EXPECT_EQ(w.MemoLines(), listed);

  FailAllocationOfAtLeast(200 * 1024);  // as the context menu's Copy calls it
  ExpectOutOfMemoryBox(WindowDriver::Watching([&] { QMetaObject::invokeMethod(editor, "copy"); }));
  EXPECT_EQ(w.MemoLines(), listed);

  QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().count('\n') + 1, kFiles) << "copying works again";
}

}  // namespace
