#pragma once
// A thin stand-in for the form platform on Qt Widgets: forms and the
// controls they hold, placed in pixels and named as in the window
// definitions. A window's code then reads like its definition:
//
//   Edit1 = new TEdit(this, 48, 24, 33, 21, "51");
//   Button1 = new TButton(this, 8, 80, 73, 25, "Вычислить");
//   OnClick(Button1, this, &TForm1::Button1Click);

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>
#include <cstdint>
#include <initializer_list>

#include "application.hpp"

namespace forms {

// The font the window layouts are drawn for: a sans serif 8 point at 96 dpi.
inline constexpr const char* kFontFamily = "Liberation Sans";
inline constexpr int kFontPixelSize = 11;

// The frame of a sizeable window at 96 dpi, for the outer sizes of the
// definitions: 4 pixels each side and a 19-pixel caption; a menu bar takes
// 19 more from the client height.
inline constexpr int kFrameWidth = 8;
inline constexpr int kFrameHeight = 8 + 19;
inline constexpr int kMenuHeight = 19;

class TMainMenu;

enum class TBorderStyle { bsSizeable, bsSingle };

class TForm : public QWidget {
 public:
  // A form of the given outer size (border and title bar included), or of
  // the given client size with bsSingle. Created hidden; registered with the
  // application, whose first form is the main form.
  TForm(const QString& caption, int width, int height,
        TBorderStyle border = TBorderStyle::bsSizeable, bool has_menu = false);

  // The computation counter of the conversion windows.
  std::int32_t Tag = 0;

  // The parent of the controls: the client area below the menu bar.
  QWidget* Client() const { return client_; }
  TMainMenu* Menu() const { return menu_; }

  // Makes the form visible, in front and active. The first showing centres
  // it on the screen; later showings leave it where it was.
  void Show();

  // The tab order of the controls, first to last.
  void SetTabOrder(std::initializer_list<QWidget*> order);

  // Whether the first showing centres the form (not when the user asked for
  // a place with -qwindowgeometry), and that step alone.
  bool CentreOnFirstShow = true;
  void PlaceForFirstShow();

 protected:
  // Closing the main form ends the application; any other form only hides.
  void closeEvent(QCloseEvent* event) override;
  // Minimizing the main form minimizes the application: the other forms
  // leave the screen with it and come back with it.
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The application has one task-bar entry, the main form's: every other
  // form is its transient and keeps out of the task bar.
  void BelongToMainForm();
  void ShowAsMainFormsOwn();

  QWidget* client_;
  TMainMenu* menu_ = nullptr;
  int menu_height_ = 0;
  int outer_width_, outer_height_;
  bool shown_before_ = false;
  // The forms on the screen when the main form was minimized: where each
  // was, and whether it was hidden here (a window manager that leaves a
  // window's transients on the screen) rather than taken along.
  struct WithMe {
    TForm* form;
    QPoint place;
    bool hidden_here = false;
  };
  std::vector<WithMe> with_me_;
  TForm* active_before_ = nullptr;  // the form with the focus when the main form was minimized
};

// Keeps a top-level window (a form, a dialog) out of the task bar: on X11
// the window manager reads _NET_WM_STATE_SKIP_TASKBAR before the window is
// mapped. Elsewhere it does nothing.
void SkipTaskbar(QWidget* window);

// The same for a window that may be mapped already: asks the window manager
// (a _NET_WM_STATE message to the root window), which reads no property then.
void SkipTaskbarMapped(QWidget* window);

// Sends what is queued for the window system (X11) now.
void FlushWindowSystem();

// Places w at left, top with width x height in the client area of form.
void Place(QWidget* w, int left, int top, int width, int height);

class TLabel : public QLabel {
 public:
  // Sized to its text, from left and top.
  TLabel(TForm* form, int left, int top, const QString& caption);
};

class TEdit : public QLineEdit {
 public:
  TEdit(TForm* form, int left, int top, int width, int height, const QString& text);
  QString Text() const { return text(); }
};

// A push button: the mouse, Space or Enter while it has the focus activate
// it. Never a default button.
class TButton : public QPushButton {
 public:
  TButton(TForm* form, int left, int top, int width, int height, const QString& caption);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A button of kind bkClose: the caption "&Close" beside the stock close
// picture; activating it closes its form.
class TBitBtn : public TButton {
 public:
  TBitBtn(TForm* form, int left, int top, int width, int height);
};

// The default combo box: a drop-down list with an editable text.
class TComboBox : public QComboBox {
 public:
  TComboBox(TForm* form, int left, int top, int width, int height, const QString& text,
            const QStringList& items);
  QString Text() const { return currentText(); }
};

class TCheckBox : public QCheckBox {
 public:
  TCheckBox(TForm* form, int left, int top, int width, int height, const QString& caption);
  bool Checked() const { return isChecked(); }
};

// A multi-line text: editable, word wrap, no scroll bars, Enter inserts a
// line break, Tab moves the focus. Its text has CR LF line breaks.
class TMemo : public QPlainTextEdit {
 public:
  TMemo(TForm* form, int left, int top, int width, int height);

  // Adds one line: at the end of a text that is empty or ends with a line
  // break, the line and a line break; else a line break and the line. Cannot
  // be undone; the caret goes after it and into view.
  void Append(const QString& line);

  // All characters with CR LF line breaks, as stored.
  QString Text() const;

 protected:
  // A paste of nothing (no source, or one without a format: the clipboard or
  // the selection that no program owns) does nothing; Qt 6.4's text control
  // reads the first format of the empty list there and ends the program.
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

// A main menu whose items stand on the menu bar itself.
class TMainMenu : public QMenuBar {
 public:
  explicit TMainMenu(TForm* form);
  QAction* AddItem(const QString& caption);
};

// The save dialog: FileName, Filter ("Текст|*.txt|Word|*.doc") and the
// 1-based FilterIndex, kept across showings. No question before replacing a
// file, no extension added; a path over 259 characters counts as a cancel.
class TSaveDialog {
 public:
  TSaveDialog(TForm* owner, const QString& file_name, const QString& filter);

  QString FileName;
  QString Filter;
  int FilterIndex = 1;

  // Runs the dialog modal to the application; true when the user confirmed
  // a name, which FileName and FilterIndex then hold. The numeric
  // environment is as before afterwards, with no flag pending.
  bool Execute();

  // "Текст|*.txt|Word|*.doc" -> {"Текст (*.txt)", "Word (*.doc)"}
  static QStringList NameFilters(const QString& filter);

 private:
  TForm* owner_;
};

// Connects a click (button, menu item) or a change of state (check box) to
// a handler of the form, through RunCommand.
template <class Sender, class Signal, class Form>
void Connect(Sender* sender, Signal signal, Form* form, void (Form::*handler)()) {
  QObject::connect(sender, signal, form,
                   [form, handler] { RunCommand([&] { (form->*handler)(); }); });
}
template <class Form>
void OnClick(QPushButton* button, Form* form, void (Form::*handler)()) {
  Connect(button, &QPushButton::clicked, form, handler);
}
template <class Form>
void OnClick(QAction* item, Form* form, void (Form::*handler)()) {
  Connect(item, &QAction::triggered, form, handler);
}
template <class Form>
void OnClick(QCheckBox* box, Form* form, void (Form::*handler)()) {
  Connect(box, &QCheckBox::toggled, form, handler);
}

}  // namespace forms
