// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "Finally.h"
#include "LargeBlock.h"
#include "PaintGuard.h"
#include "Pump.h"
#include "RuntimeSetup.h"
#include "SystemFonts.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSemaphore>
#include <QStyle>
#include <QThread>
#include <QThreadPool>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

TApplication* Application = nullptr;

namespace {

void LoadTranslation(QCoreApplication& app, const QString& name) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(), name, "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(translator);
  else
    delete translator;
}

// Qt's raster painting cuts one fill into at most eight pieces; four
// threads do them in two rounds. Each thread holds a descriptor of its
// own, for its event queue, for the life of the program.
constexpr int kMostPaintThreads = 4;
// What a piece of a fill or an image conversion needs, with room to spare.
constexpr uint kPaintThreadStack = 512 << 10;
// How long start-up waits for the paint threads; they start in microseconds
// unless the system refuses them.
constexpr int kPaintThreadsStartMs = 2000;

// Qt's raster painting hands the pieces of a large fill to the threads of
// its global pool and waits for every piece; a piece whose new thread the
// system refuses never runs, and the window then waits for good (under a
// thread limit, or without memory for a stack). So the pool's threads are
// all started here, before anything is painted, and kept for the life of
// the program: a paint then never needs a thread it cannot have. Threads
// that expired would be started anew, so none expires.
void KeepPaintThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  pool->setStackSize(kPaintThreadStack);
  const int threads = std::clamp(QThread::idealThreadCount(), 1, kMostPaintThreads);
  pool->setMaxThreadCount(threads);
  // Each task holds its thread until all have one, so that every thread is made.
  auto started = std::make_shared<QSemaphore>();
  auto allStarted = std::make_shared<QSemaphore>();
  for (int i = 0; i < threads; ++i) {
    pool->start([started, allStarted] {
      started->release();
      allStarted->acquire();
    });
  }
  started->tryAcquire(threads, kPaintThreadsStartMs);
  allStarted->release(threads);
}

// What Qt does with its messages outside start-up.
QtMessageHandler messagesAfterStart = nullptr;

// While Qt starts: a fatal message then (no display to open the window on,
// no platform plugin) ends the program with a sentence that says so and
// exit status 1, rather than Qt's abort and its advice to reinstall.
void StartUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (messagesAfterStart) messagesAfterStart(type, context, message);
    return;
  }
  const QByteArray display = qgetenv("DISPLAY");
  std::fprintf(stderr, "%s: the window cannot start: no display could be opened for it (%s)\n",
               qUtf8Printable(QCoreApplication::applicationName().isEmpty() ? QStringLiteral("kelvorin-dunmarel")
                                                                            : QCoreApplication::applicationName()),
               display.isEmpty() ? "DISPLAY is not set" : ("DISPLAY is " + display).constData());
  std::fflush(stderr);
  std::_Exit(1);
}

// Memory held back for the failure box: let go when memory has run out, so
// that the box, its window and its paint find room; taken again after, when
// there is room for it and for painting.
constexpr std::size_t kBoxReserveBytes = 16 << 20;

}  // namespace

TApplication::TApplication(int argc, char** argv) {
  if (Application) throw std::logic_error("a second application object");
  PrepareRuntime();  // before Qt, whose threads would each take an allocation arena of their own
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  // Qt hears the program's name alone: the program takes no arguments, and
  // Qt would obey options such as -geometry or -reverse.
  qtArgv_[0] = argc > 0 ? argv[0] : const_cast<char*>("kelvorin-dunmarel");
  messagesAfterStart = qInstallMessageHandler(StartUpMessage);
  qt_ = std::make_unique<QApplication>(qtArgc_, qtArgv_);
  qInstallMessageHandler(messagesAfterStart);
  // The program ends when its main form closes (Terminate), not when Qt
  // finds no window shown: a box still up after the form closed would keep
  // it going, and one closed would not end it, being the form's child.
  QApplication::setQuitOnLastWindowClosed(false);
  KeepPaintThreads();
  UseSystemFonts();
  LoadTranslation(*qt_, "qtbase");
  LoadTranslation(*qt_, "qscintilla");
  // The failure box's icon comes from the icon theme, looked up once and
  // kept, with the image readers it may need: looked up at the failure, it
  // may need memory, or descriptors, there are none of.
  QImageReader::supportedImageFormats();
  QStyle* style = QApplication::style();
  style->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(style->pixelMetric(QStyle::PM_MessageBoxIconSize));
  TakeBoxReserve();
  paintGuard_ = std::make_unique<PaintGuard>([this] { ReleaseBoxReserve(); });
  Application = this;
  // Memory found short while a listing grows, or before a paint: the box
  // that will say so, and the window's clean-up and paints before it, get
  // the room held back.
  SetRoomShortHook([] { Application->ReleaseBoxReserve(); });
  SetProcessMessagesHook([this] { ProcessMessages(); });
  SetFailureHook([this](const std::exception& e) { HandleException(e); });
  SetHandlersDoneHook([this] {
    if (terminated_) Terminate();
  });
}

TApplication::~TApplication() {
  SetRoomShortHook(nullptr);
  SetFailureHook({});
  SetHandlersDoneHook({});
  SetProcessMessagesHook({});
  forms_.clear();
  paintGuard_.reset();
  ReleaseBoxReserve();
  Application = nullptr;
}

void TApplication::ReleaseBoxReserve() {
  FreeLargeBlock(boxReserve_, kBoxReserveBytes);
  boxReserve_ = nullptr;
}

void TApplication::TakeBoxReserve() {
  // Taken again only where painting keeps its room beside it: else the
  // window, which needs memory to paint, would wait for it under a limit.
  if (boxReserve_ || !RoomFor(kBoxReserveBytes + kPaintRoom)) return;
  try {
    boxReserve_ = GrowLargeBlock(nullptr, 0, kBoxReserveBytes);
  } catch (const std::bad_alloc&) {
    boxReserve_ = nullptr;  // tried again after the next box
  }
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
}

void TApplication::SetVersionInfo(const TVersionInfo& info) {
  QCoreApplication::setApplicationName(QString::fromUtf8(info.productName));
  QCoreApplication::setOrganizationName(QString::fromUtf8(info.companyName));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(info.version));
}

void TApplication::SetIcon(const char* path) { QApplication::setWindowIcon(QIcon(QString::fromUtf8(path))); }

int TApplication::Run() {
  if (mainForm_) mainForm_->Show();
  return QApplication::exec();
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

void TApplication::FormMade(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::FormGone(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (HandlerRunning() || QThread::currentThread()->loopLevel() == 0) return;
  terminated_ = false;
  QCoreApplication::quit();
}

void TApplication::HandleException(const std::exception& e) {
  const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
  if (outOfMemory) ReleaseBoxReserve();
  const char* message = outOfMemory ? "Out of memory" : e.what();
  // One failure, one box: while a box is up the user can act on nothing
  // else, so a failure meanwhile (a paint behind it running short of the
  // same memory, say) comes of what the box already says.
  if (boxShown_) {
    std::fprintf(stderr, "%s\n", message);
    return;
  }
  boxShown_ = true;
  Finally boxGone([this] { boxShown_ = false; });
  // Failing to show the box is no reason to end the program: a box without
  // an icon is tried next, and then the message goes to the error stream.
  try {
    ShowFailureBox(message, QMessageBox::Critical);
  } catch (const std::bad_alloc&) {
    try {
      ShowFailureBox(message, QMessageBox::NoIcon);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "%s\n", e.what());
    }
  }
  TakeBoxReserve();
}

void TApplication::ShowFailureBox(const char* message, int icon) {
  QWidget* parent = mainForm_ ? mainForm_->Widget() : nullptr;
  QMessageBox box(static_cast<QMessageBox::Icon>(icon), QString::fromStdString(title_),
                  QString::fromStdString(MessageForBox(message)), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // the message may quote what the user typed
  box.exec();
}

std::string MessageForBox(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}
