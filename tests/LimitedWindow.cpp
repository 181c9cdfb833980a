// SPDX-License-Identifier: GPL-3.0-or-later
// The real window in a process of its own, with a system limit set just
// before "Buscar": prints what a user would see, for the limits suite.
//
//   limited_window threads|files|memory|paste AMOUNT FOLDER
//
// threads: at most AMOUNT more threads than the process's user has running
// (run as root, the process first becomes nobody, whom the limit binds);
// files: room for AMOUNT more descriptors than it has open; memory: AMOUNT
// MB more address space than it has mapped. Under the limit FOLDER is
// listed (for memory, twice), the window widened and painted whole; then
// the limit is lifted and FOLDER listed once more. paste (AMOUNT unused):
// a listing is copied and asked for by another program with no memory
// left, before a second Search, and "pasted" is printed with the bytes and
// characters served.
//
// Each Search prints its status, the failure box's text ("-" for none),
// "unlocked" or "locked", "painted" followed by whether the screen showed
// the box painted before it was closed and the window painted once
// widened under the limit ("yes", "no", or "-" for no box), and the
// listing, each line after "| ", then "end"; for threads, "bites" or "does
// not bite" comes first, telling whether the limit stops a new thread at
// all. A failure box is closed with the Return key once the screen shows it
// painted, or after 5 s. The window is shown offscreen unless
// QT_QPA_PLATFORM says otherwise (xcb, say, with DISPLAY set).
#include "Application.h"
#include "Startup.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Returns how many threads the processes of the real user uid have.
long ThreadsOfUser(uid_t uid) {
  long threads = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  while (dirent* entry = readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;  // "self" is one of them
    std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
    long count = 0;
    bool mine = false;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Uid:")) mine = std::stoul(line.substr(4)) == uid;
      if (line.starts_with("Threads:")) count = std::stol(line.substr(8));
    }
    if (mine) threads += count;
  }
  closedir(proc);
  return threads;
}

// Returns the open-file limit below which exactly room descriptor numbers
// are free.
long LimitLeavingRoom(long room) {
  std::set<long> open;
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return -1;
  while (dirent* entry = readdir(fds)) {
    if (std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) open.insert(std::stol(entry->d_name));
  }
  open.erase(dirfd(fds));
  closedir(fds);
  long limit = 0;
  for (long free = 0; free < room || open.contains(limit); ++limit) {
    if (!open.contains(limit)) ++free;
  }
  return limit;
}

void* PassGate(void* gate) {
  pthread_mutex_lock(static_cast<pthread_mutex_t*>(gate));
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(gate));
  return nullptr;
}

// Returns whether exactly room more threads can be had, and no more.
bool LimitBites(long room) {
  pthread_mutex_t gate = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutex_lock(&gate);
  std::vector<pthread_t> made;
  bool refused = false;
  for (long i = 0; i <= room && !refused; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, PassGate, &gate) == 0) made.push_back(thread);
    else refused = true;
  }
  pthread_mutex_unlock(&gate);
  for (pthread_t thread : made) pthread_join(thread, nullptr);
  return refused && static_cast<long>(made.size()) == room;
}

// Sets the limit of resource to amount; returns the one before.
rlimit Limit(int resource, rlim_t amount) {
  rlimit previous{};
  getrlimit(resource, &previous);
  rlimit limit{amount, previous.rlim_max};
  if (setrlimit(resource, &limit) != 0) std::perror("setrlimit");
  return previous;
}

// Returns whether the screen shows window painted: what it shows of it is
// not, for the most part, the black of a window never painted.
bool ShownPainted(QWidget* window) {
  const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
  long black = 0, total = 0;
  for (int y = 0; y < shot.height(); y += 4) {
    for (int x = 0; x < shot.width(); x += 4, ++total) black += (shot.pixel(x, y) & 0xFFFFFF) == 0;
  }
  return total > 0 && 2 * black < total;
}

// What one Search showed: its failure box, and whether the screen showed
// the box and then the window painted.
struct SearchShown {
  SeenBox box;
  bool boxPainted = false;
  bool windowPainted = false;
};

const char* YesNo(bool yes) { return yes ? "yes" : "no"; }

void Print(WindowDriver& w, const SearchShown& shown) {
  const SeenBox& box = shown.box;
  std::cout << w.Status() << '\n' << (box.shown ? box.text : "-") << '\n'
            << (w.form().bObtener->Enabled() && !w.form().bCancelar->Enabled() ? "unlocked" : "locked") << '\n'
            << "painted " << (box.shown ? YesNo(shown.boxPainted) : "-") << ' ' << YesNo(shown.windowPainted)
            << '\n';
  for (const std::string& line : w.MemoLines()) std::cout << "| " << line << '\n';
  std::cout << "end" << std::endl;
}

// Returns the address space the process has mapped, in bytes.
rlim_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Copies the whole listing, then takes all memory there is, within an
// address space limited to what is mapped, and asks for the copy as another
// program pasting it would: prints "pasted" and the bytes and characters
// served (0 for a refusal).
void PasteWithNoMemoryLeft(WindowDriver& w) {
  QsciScintilla* editor = w.form().mLista->Editor();
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
  std::vector<void*> taken;
  taken.reserve(1 << 20);
  const rlimit before = Limit(RLIMIT_AS, AddressSpace());
  while (taken.size() < taken.capacity()) {
    void* block = std::malloc(4096);
    if (!block) break;
    taken.push_back(block);
  }
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const qsizetype bytes = data ? data->data("text/plain").size() : -1;
  const qsizetype characters = data ? data->text().size() : -1;
  for (void* block : taken) std::free(block);
  setrlimit(RLIMIT_AS, &before);
  std::cout << "pasted " << bytes << ' ' << characters << std::endl;
}

// Handles events for ms milliseconds.
void HandleEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Lists folder whole with "Buscar". A failure box that opens is recorded
// once the screen shows it painted, or after 5 s, and closed with Return.
SearchShown SearchAll(WindowDriver& w, const std::string& folder) {
  w.Type(w.form().txtRuta, folder);
  w.Type(w.form().txtNivel, "0");
  SearchShown shown;
  int ticks = 0;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || shown.box.shown) return;
    try {
      shown.boxPainted = ShownPainted(box);
      if (!shown.boxPainted && ++ticks < 500) return;
      auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      shown.box.shown = true;
      shown.box.text = label ? label->text().toStdString() : "";
    } catch (const std::bad_alloc&) {
      return;  // under a memory limit: looked at again at the next tick
    }
    QTest::keyClick(box, Qt::Key_Return);
  });
  watcher.start(10);
  QTest::mouseClick(w.form().bObtener->Button(), Qt::LeftButton);
  return shown;
}

// Widens the window, and tells whether the screen then shows it painted,
// looking again every 100 ms for up to 5 s.
bool PaintWide(WindowDriver& w) {
  QWidget* window = w.form().Widget();
  window->resize(window->width() == 1400 ? 1300 : 1400, 900);
  for (int look = 0; look < 50; ++look) {
    HandleEventsFor(100);
    window->repaint();
    try {
      if (ShownPainted(window)) return true;
    } catch (const std::bad_alloc&) {
      // no memory left to look with: looked at again
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: limited_window threads|files|memory|paste AMOUNT FOLDER\n";
    return 2;
  }
  const std::string kind = argv[1];
  const long amount = std::stol(argv[2]);
  const std::string folder = argv[3];
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  TApplication application(argc, argv);
  PrepareApplication();
  WindowDriver w;

  int resource = RLIMIT_AS;
  rlim_t limit = AddressSpace() + (static_cast<rlim_t>(amount) << 20);
  if (kind == "threads") {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::perror("setuid");
    resource = RLIMIT_NPROC;
    limit = ThreadsOfUser(getuid()) + amount;
  } else if (kind == "files") {
    resource = RLIMIT_NOFILE;
    limit = LimitLeavingRoom(amount);
  }
  if (kind == "paste") {
    Print(w, SearchAll(w, folder));
    PasteWithNoMemoryLeft(w);
    Print(w, SearchAll(w, folder));
    return 0;
  }
  // Each Search runs under the limit; what it showed is printed once the
  // limit is lifted, printing needing memory of its own.
  const rlimit before = Limit(resource, limit);
  if (kind == "threads") std::cout << (LimitBites(amount) ? "bites" : "does not bite") << std::endl;
  SearchShown shown = SearchAll(w, folder);
  shown.windowPainted = PaintWide(w);
  setrlimit(resource, &before);
  Print(w, shown);
  if (kind == "memory") {  // once more under the same limit, after the first
    Limit(resource, limit);
    shown = SearchAll(w, folder);
    shown.windowPainted = PaintWide(w);
    setrlimit(resource, &before);
    Print(w, shown);
  }
  shown = SearchAll(w, folder);
  shown.windowPainted = PaintWide(w);
  Print(w, shown);
  return 0;
}
