// SPDX-License-Identifier: GPL-3.0-or-later
#include "Memo.h"

#include "EditorText.h"
#include "Finally.h"
#include "LargeBlock.h"
#include "MemoAccessible.h"
#include "StringList.h"
#include "SystemClipboard.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QMimeData>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace {

// Runs call; memory running out in it goes to the failure box. The editor
// copies a whole selection for the clipboard (on Ctrl+C, or on Ctrl+A where
// selecting also fills the X11 selection), which may not fit, and Qt lets
// no exception pass through its own code.
template <class Call>
void ReportingOutOfMemory(Call call) {
  try {
    call();
  } catch (const std::bad_alloc& e) {
    ReportFailure(e);
  }
}

// The clipboard's format of plain text.
const QString kPlainText = QStringLiteral("text/plain");

// What the text box puts on the clipboard: its text as the editor holds it,
// in UTF-8, shared rather than copied, with the editor's own other formats.
// Another program asking for it as text makes a copy twice its size; when
// memory for that runs out, the request is refused rather than fatal (Qt
// serves it inside its event loop, which no exception may leave).
class ListingMimeData : public QMimeData {
public:
  explicit ListingMimeData(QByteArray utf8) : utf8_(std::move(utf8)) {}

  bool hasFormat(const QString& type) const override { return type == kPlainText || QMimeData::hasFormat(type); }

  QStringList formats() const override {
    QStringList types = QMimeData::formats();
    types.prepend(kPlainText);
    return types;
  }

protected:
  QVariant retrieveData(const QString& type, QMetaType asked) const override {
    if (type != kPlainText) return QMimeData::retrieveData(type, asked);
    try {
      if (asked.id() == QMetaType::QString) return QString::fromUtf8(utf8_);
      return utf8_;
    } catch (const std::bad_alloc&) {
      return {};
    }
  }

private:
  QByteArray utf8_;
};

// A cut of more text than this is not kept for Undo, which would hold a
// copy of it beside the one the clipboard is given (a whole listing three
// times over, with the text box's own, until its memory goes back): the
// clipboard holds it, and Paste puts it back.
constexpr long kMostCutKeptForUndo = 1 << 20;

// The editor, with Tab and Shift+Tab moving the focus like in any other box,
// a copy going through the system's own clipboard where it has one, and out
// of memory in anything it does for the user reported, not fatal.
class MemoEditor : public QsciScintilla {
public:
  using QsciScintilla::QsciScintilla;

  // What a copy offered stays on the clipboard after the editor has gone.
  ~MemoEditor() override { MakeOfferedText(*this); }

  // The context menu's actions, and the copy and cut keys, call these
  // slots. A cut is a copy, offered as a copy is, and the selection
  // removed, which makes the text offered before it goes.
  void copy() override {
    ReportingOutOfMemory([this] {
      if (!OfferSelection(*this)) QsciScintilla::copy();
    });
  }
  void cut() override {
    ReportingOutOfMemory([this] {
      if (isReadOnly() || !OfferSelection(*this)) QsciScintilla::cut();
      else RemoveCutSelection();
    });
  }
  void paste() override { ReportingOutOfMemory([this] { QsciScintilla::paste(); }); }
  void clear() override { ReportingOutOfMemory([this] { QsciScintilla::clear(); }); }
  void undo() override { ReportingOutOfMemory([this] { QsciScintilla::undo(); }); }
  void redo() override { ReportingOutOfMemory([this] { QsciScintilla::redo(); }); }
  void selectAll(bool select) override { ReportingOutOfMemory([=, this] { QsciScintilla::selectAll(select); }); }

protected:
  // The editor's own marks (such as that of a rectangular selection) are
  // those it gives an empty text.
  QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override {
    std::unique_ptr<QMimeData> marks(QsciScintilla::toMimeData(QByteArray(), rectangular));
    auto data = std::make_unique<ListingMimeData>(text);
    for (const QString& type : marks->formats()) {
      if (type != kPlainText) data->setData(type, marks->data(type));
    }
    return data.release();
  }

protected:
  bool event(QEvent* e) override {
    bool handled = true;
    ReportingOutOfMemory([&] { handled = HandleEvent(e); });
    return handled;
  }

  // Mouse and wheel events, and drags, come through the viewport.
  bool viewportEvent(QEvent* e) override {
    bool handled = true;
    ReportingOutOfMemory([&] { handled = QsciScintilla::viewportEvent(e); });
    return handled;
  }

private:
  // Removes the selection a cut offered; a large one is not kept for Undo,
  // which then has nothing to undo.
  void RemoveCutSelection() {
    const long bytes = SendScintilla(SCI_GETSELECTIONEND) - SendScintilla(SCI_GETSELECTIONSTART);
    const bool kept = bytes <= kMostCutKeptForUndo;
    if (!kept) SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    Finally collectAgain([&] {
      if (kept) return;
      SendScintilla(SCI_EMPTYUNDOBUFFER);
      SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    });
    removeSelectedText();
  }

  bool HandleEvent(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(e);
      bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(forward);
        return true;
      }
      if (key->matches(QKeySequence::Copy)) {
        copy();
        return true;
      }
      if (key->matches(QKeySequence::Cut)) {
        cut();
        return true;
      }
    }
    return QsciScintilla::event(e);
  }
};

// The text box's own accessibility interface. Installed after the editor's
// library has installed its own, so it is asked first; the library's one
// counts characters from the top of the text at every caret move.
QAccessibleInterface* MemoAccessibleFactory(const QString&, QObject* object) {
  auto* editor = dynamic_cast<MemoEditor*>(object);
  return editor ? NewMemoAccessible(editor) : nullptr;
}

void InstallAccessibilityFactory() {
  static bool installed = false;
  if (installed) return;
  QAccessible::installFactory(MemoAccessibleFactory);
  installed = true;
}

// A new editor whose accessibility interface, once asked for, is the text
// box's own: its factory goes in after the editor's library has put in its
// own, and before anything asks.
MemoEditor* NewEditor(QWidget* parent) {
  auto* editor = new MemoEditor(parent);
  InstallAccessibilityFactory();
  return editor;
}

// Tells assistive technology where the caret went, when any is listening.
void ReportCaret(QsciScintilla* editor) {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(editor);
  if (!iface || !iface->textInterface()) return;
  QAccessibleTextCursorEvent event(editor, iface->textInterface()->cursorPosition());
  QAccessible::updateAccessibility(&event);
}

// How much of a listing goes to the editor at a time: all of it that is
// ever held twice.
constexpr std::size_t kPieceBytes = 1 << 20;

}  // namespace

TMemo::TMemo(TWinControl* parent, const TControlDef& def) : TControl(def, NewEditor(parent->Widget())) {
  QsciScintilla* e = Editor();
  QObject::connect(e, &QsciScintilla::cursorPositionChanged, e, [e] { ReportCaret(e); });
  for (int margin = 0; margin < 5; ++margin) e->setMarginWidth(margin, 0);
  e->setMarginLineNumbers(0, false);
  e->setFolding(QsciScintilla::NoFoldStyle);
  e->setWrapMode(QsciScintilla::WrapNone);
  e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  e->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
  // The user's edits, undo and redo included, change the text a copy
  // offered only once it has been made: the engine is to tell of each
  // change before it makes it.
  constexpr int kBeforeChange = QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE;
  const long changesTold = e->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
  e->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(changesTold | kBeforeChange));
  QObject::connect(e, &QsciScintillaBase::SCN_MODIFIED, e,
                   [e](int, int change, const char*, int, int, int, int, int, int, int) {
                     if (change & kBeforeChange) MakeOfferedText(*e);
                   });
  UseNewDocument();
  e->setText(QString::fromUtf8(def.caption));
}

QsciScintilla* TMemo::Editor() const { return static_cast<QsciScintilla*>(Widget()); }

// Gives the editor a new, empty document. The text box shows plain text
// only, so its document keeps no style byte per character: that halves the
// memory a large listing takes. A new document is also how the box recovers
// from a failed allocation, after which the editor's own is no longer sound,
// and how it is emptied: the old one goes whole, at no cost per line, and
// the horizontal scroll range, which only grows while the editor tracks it,
// starts again from nothing.
//
// The document travels as a pointer, so it goes through the engine's direct
// function. The text a copy offered is made before its document goes.
void TMemo::UseNewDocument() {
  QsciScintilla* e = Editor();
  MakeOfferedText(*e);
  const std::intptr_t document = DirectCall(*e, QsciScintillaBase::SCI_CREATEDOCUMENT, 0,
                                            QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE);
  if (document == 0) {
    ThrowIfOutOfMemory();
    throw std::bad_alloc();
  }
  SetDocument(document);
  DirectCall(*e, QsciScintillaBase::SCI_RELEASEDOCUMENT, 0, document);
  e->setUtf8(true);
  e->setEolMode(QsciScintilla::EolUnix);
  e->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
}

// Shows document (0: a new one the editor makes), letting go of the one
// shown before.
void TMemo::SetDocument(std::intptr_t document) { DirectCall(*Editor(), QsciScintillaBase::SCI_SETDOCPOINTER, 0, document); }

// The editor sizes its text in points only.
void TMemo::FontChanged() {
  QFont font = Widget()->font();
  if (font.pointSizeF() <= 0) font.setPointSizeF(font.pixelSize() * 72.0 / Widget()->logicalDpiY());
  Editor()->setFont(font);
}

// A text this large, let go of, leaves room for an empty document.
constexpr long kLargeText = 64 << 10;

// Without room for a new document beside the old, a large old one goes
// first: the editor then makes an empty one of its own in its place.
void TMemo::Clear() {
  try {
    UseNewDocument();
  } catch (const std::bad_alloc&) {
    if (Editor()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) < kLargeText) throw;
    SetDocument(0);
    ThrowIfOutOfMemory();
    UseNewDocument();
  }
}

void TMemo::AddStrings(TStringList& lines) {
  if (lines.Count() == 0) return;
  const std::size_t textSize = lines.TextSize() - 1;  // the last line needs no line end of its own

  QsciScintilla* e = Editor();
  MakeOfferedText(*e);
  const long length = e->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  // Room made once, with no undo copy and no change notifications, then
  // filled piece by piece as the list gives its memory back: the listing is
  // held whole once, by the editor. However it ends, the editor gets its
  // settings back.
  const long eventMask = e->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
  e->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
  e->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
  Finally restore([&] {
    e->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    e->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
    e->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(eventMask));
  });
  try {
    if (length > 0 && !EndsWithLineBreak()) Insert("\n");
    // Two bytes to spare: asked for its text whole, the editor wants more
    // than one byte free after it, or it moves the whole text to new room.
    // A text its messages cannot measure (where long has 32 bits, as on
    // Windows) does not fit either.
    const std::size_t room = length + 1 + textSize + 2;
    if (room > static_cast<std::size_t>(std::numeric_limits<long>::max())) throw std::bad_alloc();
    e->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(room));
    ThrowIfOutOfMemory();
    RequireRoom();
    std::size_t toCome = textSize + 1;
    lines.Drain(kPieceBytes, '?', [&](std::string_view piece) {
      toCome -= piece.size();
      if (toCome == 0) piece.remove_suffix(1);
      Insert(piece);
    });
  } catch (...) {
    UseNewDocument();
    throw;
  }
}

// Appends text at the end; throws std::bad_alloc when the editor found no
// room for it, or left too little for the window to paint.
void TMemo::Insert(std::string_view text) {
  Editor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<std::uintptr_t>(text.size()), text.data());
  ThrowIfOutOfMemory();
  RequireRoom();
}

// The editor reports the allocations it could not make in its status,
// rather than by throwing.
void TMemo::ThrowIfOutOfMemory() {
  QsciScintilla* e = Editor();
  if (e->SendScintilla(QsciScintillaBase::SCI_GETSTATUS) != QsciScintillaBase::SC_STATUS_BADALLOC) return;
  e->SendScintilla(QsciScintillaBase::SCI_SETSTATUS, 0UL);
  throw std::bad_alloc();
}

std::size_t TMemo::LineCount() const {
  if (Editor()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0) return 0;
  long lines = Editor()->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
  return static_cast<std::size_t>(lines) - (EndsWithLineBreak() ? 1 : 0);
}

// Asks for the last character alone: reading the whole text would make the
// editor move its insertion gap.
bool TMemo::EndsWithLineBreak() const {
  long length = Editor()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  return length > 0 && Editor()->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, length - 1) == '\n';
}

std::string TMemo::Line(std::size_t index) const {
  QsciScintilla* e = Editor();
  long start = e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(index));
  long end = e->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(index));
  if (start < 0 || end < start) return {};
  return std::string(Text().substr(start, end - start));
}

std::string_view TMemo::Text() const {
  QsciScintilla* e = Editor();
  long length = e->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  if (length == 0) return {};
  auto* data = static_cast<const char*>(e->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  return {data, static_cast<std::size_t>(length)};
}
