// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingAllocation.h"
#include "Lines.h"
#include "TreeFixture.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

TEST(OutOfMemory, filling_the_text_box_fails_cleanly_and_the_box_keeps_working) {
  constexpr int kFiles = 4000;  // a listing of about 300 KiB
  TreeFixture tree;
  tree.AddFiles("", kFiles, std::string(60, 'f'));
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  w.Type(f.txtRuta, tree.Root());
  w.SetCheck(f.opSubCarpetas, false);

  // The walk's list maps its memory from the system; the first allocation
  // this large is the editor's room for the listing.
  FailNextAllocationOfAtLeast(200 * 1024);
  SeenBox box = w.Click(f.bObtener);
  ASSERT_TRUE(AllocationFailed());
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.text, "Out of memory.");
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

}  // namespace
