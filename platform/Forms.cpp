#include "Forms.h"

#include "Pump.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>

#include <stdexcept>

TApplication* Application = nullptr;

namespace {

TControlDef FormControlDef(const TFormDef& form) {
  return {.className = "TForm", .name = form.name, .parent = "",
          .width = form.clientWidth, .height = form.clientHeight, .tabOrder = -1};
}

// The preferred family where it exists; else one with the same metrics as
// the classic dialog fonts; else the system's sans serif.
QFont ChooseFont(const char* family, int pixelHeight) {
  for (const char* candidate : {family, "Arial", "Liberation Sans"}) {
    QFont font(QString::fromUtf8(candidate));
    if (pixelHeight > 0) font.setPixelSize(pixelHeight);
    if (QFontInfo(font).family() == font.family()) return font;
  }
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setFamily(font.defaultFamily());
  if (pixelHeight > 0) font.setPixelSize(pixelHeight);
  return font;
}

// Qt lets no exception cross its event loop: one that leaves an event
// handler ends here and goes to the failure box, and the loop goes on.
class GuardedApplication : public QApplication {
public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      Application->HandleException(e);
      return false;
    }
  }
};

void LoadTranslation(QCoreApplication& app, const QString& name) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(), name, "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(translator);
  else
    delete translator;
}

}  // namespace

TForm::TForm(const TFormDef& form, std::span<const TControlDef> layout)
    : TWinControl(nullptr, FormControlDef(form), new ContainerWidget(nullptr)),
      position_(form.position), activeControl_(form.activeControl),
      font_(ChooseFont(form.fontName, form.fontPixelHeight)) {
  Widget()->setWindowTitle(QString::fromUtf8(form.caption));
  Container()->onClose = [this](QCloseEvent* event) {
    bool canClose = true;
    CloseQuery(canClose);
    event->setAccepted(canClose);
  };
  for (const TControlDef& def : layout) {
    TWinControl* parent = this;
    if (*def.parent) parent = dynamic_cast<TWinControl*>(FindControl(def.parent));
    if (!parent) throw std::invalid_argument(std::string("no container ") + def.parent);
    parent->CreateChild(def);
  }
  // Each control takes the form's font unless it keeps its own; setting it on
  // the window itself would hand it down to those too.
  ApplyFont(font_);
  ApplyTabOrder();
}

TForm::~TForm() { delete Widget(); }

void TForm::ApplyTabOrder() {
  std::vector<QWidget*> chain;
  CollectTabOrder(chain);
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TForm::Show() {
  QWidget* w = Widget();
  if (position_ == TPosition::poScreenCenter) {
    if (QScreen* screen = w->screen()) {
      QRect area = screen->availableGeometry();
      w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
  }
  w->show();
  if (TControl* active = FindControl(activeControl_)) active->Widget()->setFocus();
  w->activateWindow();
}

TControl* TForm::ActiveControl() const {
  QWidget* focused = QApplication::focusWidget();
  return focused ? FindControl(focused->objectName().toStdString()) : nullptr;
}

void TForm::Close() { Widget()->close(); }

TApplication::TApplication(int argc, char** argv) {
  if (Application) throw std::logic_error("a second application object");
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  // Qt hears the program's name alone: the program takes no arguments, and
  // Qt would obey options such as -geometry or -reverse.
  qtArgv_[0] = argc > 0 ? argv[0] : const_cast<char*>("kelvorin-dunmarel");
  qt_ = std::make_unique<GuardedApplication>(qtArgc_, qtArgv_);
  LoadTranslation(*qt_, "qtbase");
  LoadTranslation(*qt_, "qscintilla");
  Application = this;
  SetProcessMessagesHook([this] { ProcessMessages(); });
}

TApplication::~TApplication() {
  SetProcessMessagesHook({});
  forms_.clear();
  Application = nullptr;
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

void TApplication::Terminate() { QCoreApplication::quit(); }

void TApplication::HandleException(const std::exception& e) {
  QWidget* parent = mainForm_ ? mainForm_->Widget() : nullptr;
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                  QString::fromStdString(MessageForBox(e.what())), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // the message may quote what the user typed
  box.exec();
}

std::string MessageForBox(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}
