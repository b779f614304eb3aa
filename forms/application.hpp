#pragma once
// The application object: message loop, title, main window, and the error
// box that shows every failure a command leaves unhandled.

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <vector>

namespace forms {

class TForm;

// The title for an executable path: the file name after the last "/", cut
// before its first ".", every character after the first in lower case.
//   "/usr/bin/TOOL.EXE" -> "Tool"    "MY.TOOL.EXE" -> "My"    "gkcoord" -> "gkcoord"
QString TitleFromExecutable(const QString& path);

// Before the application object: a private runtime folder for Qt when the
// session gives none (XDG_RUNTIME_DIR unset, as under su, cron or ssh), so
// that Qt neither warns nor shares one.
void PrepareRuntimeDirectory();

// Before the application is made: the X11 platform where an X server is
// there (Xwayland on a Wayland desktop) and the user chose no platform.
void PreferX11(int argc, char** argv);

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  QString Title;

  // The first form registered becomes the main form. Forms register
  // themselves when they are created.
  void Register(TForm* form);
  TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front(); }
  const std::vector<TForm*>& Forms() const { return forms_; }
  // Deletes every form, last created first (the end of the application).
  void DestroyForms();

  // How the main form first shows: as asked on the command line
  // (--maximized, --minimized: the whole application minimized, without
  // activation).
  enum class StartState { Normal, Maximized, Minimized };
  StartState StartAs = StartState::Normal;

  // Shows the main form and runs the message loop until it closes; 0.
  // after_show runs once the main form's window is on its way to the
  // screen, before any event: what the start need not wait for.
  int Run(const std::function<void()>& after_show = {});

  // The error box: the message with the closing full stop rule, the critical
  // icon, one OK button, the title as caption, modal to the application.
  void ShowException(const QString& message);

  // The window an error box opens over: the active one, else the form
  // that was active last (the one that ran a command whose dialog has just
  // closed), else the main form.
  QWidget* ErrorBoxOwner() const;
  // A form tells when it becomes the active window.
  void NoteActive(TForm* form) { last_active_ = form; }
  // The form that became active last (nullptr: none yet).
  TForm* LastActive() const { return last_active_; }

  // Tests may take the error box's place: caption and text.
  std::function<void(const QString& caption, const QString& text)> ErrorBoxHook;

  // No exception crosses Qt's event dispatch: whatever escapes a handler
  // reaches the error box here.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  std::vector<TForm*> forms_;
  TForm* last_active_ = nullptr;
};

// The one application object.
extern TApplication* Application;

// Runs a command; a failure goes to the error box, and the command ends there.
void RunCommand(const std::function<void()>& command);

}  // namespace forms
