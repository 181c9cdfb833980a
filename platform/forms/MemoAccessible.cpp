// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoAccessible.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessibleWidget>

#include <algorithm>

namespace {

using Base = QsciScintillaBase;

// The editor's text as offsets in UTF-16 code units, the unit Qt's
// accessibility uses, translated to and from byte positions line by line.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit MemoAccessible(QsciScintilla* editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: the class has two bases, and the caller takes the untyped pointer for one
    // to the text interface part.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }

  void selection(int index, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    // The box reports at most one selection, at index 0; another index, or a bare caret, gives the
    // empty range 0 to 0.
    if (index != 0 || selectionCount() == 0) return;
    *startOffset = OffsetOf(Send(Base::SCI_GETSELECTIONSTART));
    *endOffset = OffsetOf(Send(Base::SCI_GETSELECTIONEND));
  }
  int selectionCount() const override {
    return Send(Base::SCI_GETSELECTIONSTART) == Send(Base::SCI_GETSELECTIONEND) ? 0 : 1;
  }
  // Replaces the current selection rather than adding a second.
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int) override { Send(Base::SCI_SETEMPTYSELECTION, Send(Base::SCI_GETCURRENTPOS)); }
  void setSelection(int, int startOffset, int endOffset) override {
    // The first position is the anchor and the second the caret. PositionOf clamps both, which
    // matters because the engine gives negative positions a special meaning.
    Send(Base::SCI_SETSEL, PositionOf(startOffset), PositionOf(endOffset));
  }

  int cursorPosition() const override { return OffsetOf(Send(Base::SCI_GETCURRENTPOS)); }
  void setCursorPosition(int offset) override { Send(Base::SCI_GOTOPOS, PositionOf(offset)); }

  // Repeated here because the overload below would otherwise hide it.
  QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
  QString text(int startOffset, int endOffset) const override {
    long start = PositionOf(startOffset), end = PositionOf(endOffset);
    if (end <= start) return {};
    // One byte more than the range, for the terminating zero the engine writes; the conversion
    // leaves it out again. A lone "é" takes 2 bytes, so the buffer has 3.
    QByteArray buffer(static_cast<qsizetype>(end - start + 1), '\0');
    Editor()->SendScintilla(Base::SCI_GETTEXTRANGE, start, end, buffer.data());
    return QString::fromUtf8(buffer.constData(), buffer.size() - 1);
  }
  // The offset of the end of the text is its length in UTF-16 units.
  int characterCount() const override { return OffsetOf(Send(Base::SCI_GETLENGTH)); }

  QRect characterRect(int offset) const override {
    long position = PositionOf(offset);
    int x = static_cast<int>(Send(Base::SCI_POINTXFROMPOSITION, 0, position));
    int y = static_cast<int>(Send(Base::SCI_POINTYFROMPOSITION, 0, position));
    int height = static_cast<int>(Send(Base::SCI_TEXTHEIGHT, Send(Base::SCI_LINEFROMPOSITION, position)));
    long next = Send(Base::SCI_POSITIONAFTER, position);
    int width = static_cast<int>(Send(Base::SCI_POINTXFROMPOSITION, 0, next)) - x;
    QPoint origin = Editor()->viewport()->mapToGlobal(QPoint(x, y));
    // At a line's end the next position lies on the following line, further left, so the
    // difference can be negative; the width is then held at 1. The engine's coordinates are
    // relative to the viewport, hence the mapping to the screen.
    return QRect(origin, QSize(std::max(width, 1), height));
  }
  int offsetAtPoint(const QPoint& point) const override {
    QPoint local = Editor()->viewport()->mapFromGlobal(point);
    long position = Send(Base::SCI_POSITIONFROMPOINTCLOSE, local.x(), local.y());
    // The engine answers -1 for a point not close to any text, and that passes through as "no
    // offset".
    return position < 0 ? -1 : OffsetOf(position);
  }
  void scrollToSubstring(int startIndex, int endIndex) override {
    // The engine takes the secondary position first and favours the other, so the start stays in
    // view when the whole range doesn't fit.
    Send(Base::SCI_SCROLLRANGE, PositionOf(endIndex), PositionOf(startIndex));
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

private:
  QsciScintilla* Editor() const { return static_cast<QsciScintilla*>(widget()); }

  // Carries numbers only; a message that fills a buffer goes to the editor directly, as in text.
  long Send(unsigned int message, long wParam = 0, long lParam = 0) const {
    return Editor()->SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
  }

  // Has the editor keep the index from the first question on: Qt makes
  // these interfaces whenever the focus moves, listened to or not, and the
  // index costs time at every insertion.
  void EnsureIndex() const {
    // Checked at every question, since the index belongs to the document and TMemo swaps
    // documents. The engine counts allocations, so asking only when it is absent keeps that count
    // from growing.
    if ((Send(Base::SCI_GETLINECHARACTERINDEX) & Base::SC_LINECHARACTERINDEX_UTF16) == 0)
      Send(Base::SCI_ALLOCATELINECHARACTERINDEX, Base::SC_LINECHARACTERINDEX_UTF16);
  }

  // The UTF-16 offset of a byte position: the index of its line's start
  // plus the code units between that start and the position.
  int OffsetOf(long position) const {
    EnsureIndex();
    long line = Send(Base::SCI_LINEFROMPOSITION, position);
    long lineStart = Send(Base::SCI_POSITIONFROMLINE, line);
    // In "aé\nb€c" byte 8 is the "c": its line starts at byte 4 and index 3, and "b€" adds 2
    // units, giving offset 5.
    return static_cast<int>(Send(Base::SCI_INDEXPOSITIONFROMLINE, line, Base::SC_LINECHARACTERINDEX_UTF16) +
                            Send(Base::SCI_COUNTCODEUNITS, lineStart, position));
  }

  // The byte position of a UTF-16 offset, clamped to the text.
  long PositionOf(int offset) const {
    EnsureIndex();
    if (offset <= 0) return 0;
    // Settles offsets at or past the end here, so that the lookups below get only offsets inside
    // the text.
    if (offset >= characterCount()) return Send(Base::SCI_GETLENGTH);
    long line = Send(Base::SCI_LINEFROMINDEXPOSITION, offset, Base::SC_LINECHARACTERINDEX_UTF16);
    long lineOffset = Send(Base::SCI_INDEXPOSITIONFROMLINE, line, Base::SC_LINECHARACTERINDEX_UTF16);
    // Steps from the line's start, not the top of the text, so the walk is no longer than the
    // line. Offset 5 in the example above is 2 units past index 3, which leads from byte 4 back to
    // byte 8.
    return Send(Base::SCI_POSITIONRELATIVECODEUNITS, Send(Base::SCI_POSITIONFROMLINE, line), offset - lineOffset);
  }
};

}  // namespace

// The factory in Memo.cpp passes the new object on to Qt, which then owns it.
QAccessibleInterface* NewMemoAccessible(QsciScintilla* editor) { return new MemoAccessible(editor); }
