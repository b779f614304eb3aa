#include "application.hpp"

#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QStyleFactory>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "errors.hpp"
#include "forms.hpp"
#include "fpu.hpp"

namespace forms {

TApplication* Application = nullptr;

QString TitleFromExecutable(const QString& path) {
  QString name = path.mid(path.lastIndexOf('/') + 1);
  const qsizetype dot = name.indexOf('.');
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

void PrepareRuntimeDirectory() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const std::string dir = "/tmp/runtime-" + std::to_string(geteuid());
  mkdir(dir.c_str(), 0700);
  struct stat st {};
  // Only a folder of this user's that nobody else may enter will do.
  if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 077) == 0)
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir));
}

void PreferX11(int argc, char** argv) {
  // The user's own choice stands: the variable, or Qt's -platform argument.
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=")) return;
  }
  // Under Wayland the compositor places every window itself; through
  // Xwayland the windows are placed, centred and kept together as the
  // program asks. Without an X server, Qt's own choice.
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // A widget made native (a dialog's window, for its X properties) leaves
  // its siblings alien: made native too, a form's menu bar and client area
  // would be X windows of their own from then on.
  setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  Application = this;
  Title = TitleFromExecutable(applicationFilePath());
  setQuitOnLastWindowClosed(false);
  // Qt's own texts (the save dialog's, the error box's button) in the
  // user's language, from Qt's translations.
  auto* qt = new QTranslator(this);
  if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(qt);
  else
    delete qt;
  setStyle(QStyleFactory::create("Fusion"));
  // The windows are laid out in pixels for an 8-point sans font at 96 dpi.
  QFont font(kFontFamily);
  font.setPixelSize(kFontPixelSize);
  setFont(font);
}

TApplication::~TApplication() {
  // Every form goes with the application, visible or not.
  DestroyForms();
  Application = nullptr;
}

void TApplication::DestroyForms() {
  std::vector<TForm*> forms;
  forms.swap(forms_);
  last_active_ = nullptr;
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) delete *it;
}

void TApplication::Register(TForm* form) { forms_.push_back(form); }

int TApplication::Run(const std::function<void()>& after_show) {
  if (TForm* main = MainForm()) {
    switch (StartAs) {
      case StartState::Normal:
        main->Show();
        break;
      case StartState::Maximized:
        main->Show();
        main->setWindowState(main->windowState() | Qt::WindowMaximized);
        break;
      case StartState::Minimized:
        main->setAttribute(Qt::WA_ShowWithoutActivating);
        main->PlaceForFirstShow();  // its place for when it is restored
        main->showMinimized();
        break;
    }
  }
  FlushWindowSystem();  // the map request goes out before the rest is built
  if (after_show) after_show();
  exec();
  return 0;
}

QWidget* TApplication::ErrorBoxOwner() const {
  if (QWidget* active = activeWindow()) return active;
  if (last_active_ && last_active_->isVisible() && !last_active_->isMinimized()) return last_active_;
  return MainForm();
}

void TApplication::ShowException(const QString& message) {
  const QString text = QString::fromStdString(gk::WithFullStop(message.toStdString()));
  if (ErrorBoxHook) {
    ErrorBoxHook(Title, text);
    return;
  }
  QWidget* active = activeWindow();
  QMessageBox box(QMessageBox::Critical, Title, text, QMessageBox::Ok, ErrorBoxOwner());
  box.setWindowModality(Qt::ApplicationModal);
  SkipTaskbar(&box);
  box.exec();
  if (active) active->activateWindow();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowException(QStringLiteral("Unknown failure"));
  }
  return true;
}

void RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    // A failure outside the conversions may leave a flag behind; the next
    // command starts from the start-up environment either way.
    gk::InitNumericEnvironment();
    if (Application) Application->ShowException(QString::fromUtf8(e.what()));
  }
}

}  // namespace forms
