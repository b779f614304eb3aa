#include "forms.hpp"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include <xcb/xcb.h>

#include "fpu.hpp"

namespace forms {

// ---------------------------------------------------------------- TForm

TForm::TForm(const QString& caption, int width, int height, TBorderStyle border, bool has_menu)
    : QWidget(nullptr) {
  setWindowTitle(caption);
  int client_width = width, client_height = height;
  if (border == TBorderStyle::bsSingle) {
    // A fixed single border: 3 pixels each side and the caption.
    outer_width_ = width + 6;
    outer_height_ = height + 6 + 19;
  } else {
    outer_width_ = width;
    outer_height_ = height;
    client_width = width - kFrameWidth;
    client_height = height - kFrameHeight - (has_menu ? kMenuHeight : 0);
  }
  int menu_height = 0;
  if (has_menu) {
    menu_ = new TMainMenu(this);
    // The bar is as high as its font needs; the client area keeps its size.
    menu_height = std::max(kMenuHeight, menu_->sizeHint().height());
    menu_->setGeometry(0, 0, client_width, menu_height);
  }
  menu_height_ = menu_height;
  client_ = new QWidget(this);
  client_->setGeometry(0, menu_height, client_width, client_height);
  resize(client_width, menu_height + client_height);
  if (border == TBorderStyle::bsSingle) setFixedSize(size());
  if (Application) Application->Register(this);
}

namespace {

// The X11 connection when Qt runs on X11, else nullptr (Wayland, offscreen).
xcb_connection_t* X11Connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  return x11->connection();
}

// An X atom by its name; XCB_ATOM_NONE when the server has none.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

// WM_TRANSIENT_FOR, which Qt writes only for dialogs and tools: the window
// manager keeps the window with its owner (above it, minimized with it).
void SetTransientFor(QWidget* window, QWidget* owner) {
  xcb_connection_t* c = X11Connection();
  if (!c) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const auto owner_id = static_cast<xcb_window_t>(owner->winId());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                      32, 1, &owner_id);
  xcb_flush(c);
}

}  // namespace

void FlushWindowSystem() {
  if (xcb_connection_t* c = X11Connection()) xcb_flush(c);
}

namespace {

// Whether the X server holds the window iconic now (its WM_STATE), which Qt
// learns only when the property's event comes in.
bool IconicOnServer(QWidget* window) {
  xcb_connection_t* c = X11Connection();
  if (!c || !window->windowHandle()) return false;
  const xcb_atom_t wm_state = Atom(c, "WM_STATE");
  if (wm_state == XCB_ATOM_NONE) return false;
  bool iconic = false;
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(
          c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window->winId()), wm_state, wm_state, 0, 1),
          nullptr)) {
    if (xcb_get_property_value_length(reply) >= 4)
      iconic = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == 3;  // IconicState
    std::free(reply);
  }
  return iconic;
}

}  // namespace

void SkipTaskbar(QWidget* window) {
  xcb_connection_t* c = X11Connection();
  if (!c) return;
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE"), skip = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
  // The states the window has already (Qt's own among them) stay.
  std::vector<xcb_atom_t> atoms;
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(
          c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr)) {
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    atoms.assign(values, values + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
    std::free(reply);
  }
  if (std::find(atoms.begin(), atoms.end(), skip) != atoms.end()) return;
  atoms.push_back(skip);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());
  xcb_flush(c);
}

void SkipTaskbarMapped(QWidget* window) {
  xcb_connection_t* c = X11Connection();
  if (!c) return;
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE"), skip = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
  // A mapped window's state is the window manager's: it is asked, by a
  // message to the root window (_NET_WM_STATE_ADD, from an application).
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window->winId());
  event.type = state;
  event.data.data32[0] = 1;
  event.data.data32[1] = skip;
  event.data.data32[3] = 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

void TForm::BelongToMainForm() {
  TForm* main = Application ? Application->MainForm() : nullptr;
  if (!main || main == this) return;
  winId();
  main->winId();
  windowHandle()->setTransientParent(main->windowHandle());  // what Wayland knows
  SkipTaskbar(this);
}

void TForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The menu bar spans the window; the controls keep their places.
  if (menu_) menu_->resize(width(), menu_height_);
  client_->resize(width(), std::max(0, height() - menu_height_));
}

void TForm::PlaceForFirstShow() {
  if (shown_before_) return;
  shown_before_ = true;
  if (!CentreOnFirstShow) return;
  const QRect screen_area = screen()->geometry();
  move(std::max(0, (screen_area.width() - outer_width_) / 2),
       std::max(0, (screen_area.height() - outer_height_) / 2));
}

void TForm::ShowAsMainFormsOwn() {
  BelongToMainForm();
  show();
  // Qt's show() clears WM_TRANSIENT_FOR of a plain window: it comes after.
  if (Application && Application->MainForm() != this) {
    SetTransientFor(this, Application->MainForm());
    // And the window manager may have it mapped already, where it reads
    // no property: it is asked as well.
    SkipTaskbarMapped(this);
  }
}

void TForm::Show() {
  PlaceForFirstShow();
  // A form minimized by its own title-bar button comes back by its command.
  if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
  ShowAsMainFormsOwn();
  raise();
  activateWindow();
}

// How long a window manager may take to iconify a window's transients with
// it, or to map them again with it, before the forms do it themselves.
constexpr int kWindowManagerMs = 400;

void TForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && Application)
    Application->NoteActive(this);
  if (event->type() != QEvent::WindowStateChange || !Application ||
      Application->MainForm() != this)
    return;
  if (isMinimized()) {
    // The form that had the focus gets it back on the restore. The focus
    // may have left it just before the state changed (a loaded machine
    // gets the focus-out first): then the form that was active last.
    QWidget* active = QApplication::activeWindow();
    if (!active) active = Application->LastActive();
    active_before_ = nullptr;
    with_me_.clear();
    for (TForm* form : Application->Forms()) {
      if (form == active) active_before_ = form;
      if (form != this && form->isVisible()) with_me_.push_back({form, form->pos()});
    }
    // A window manager iconifies a window's transients with it (icewm,
    // openbox): hiding them too would have it map them again on the
    // restore as windows that ask for attention, each with a task-bar
    // entry. One that leaves them on the screen: they go here.
    QTimer::singleShot(kWindowManagerMs, this, [this] {
      if (!isMinimized()) return;
      for (WithMe& w : with_me_)
        if (w.form->isVisible() && !w.form->isMinimized()) {
          w.form->hide();
          w.hidden_here = true;
        }
    });
    return;
  }
  // Restored: the forms hidden here come back where they were, in their
  // order; those the window manager took along, it brings back.
  for (const WithMe& w : with_me_) {
    if (!w.hidden_here) continue;
    w.form->move(w.place);
    w.form->ShowAsMainFormsOwn();
  }
  const auto taken_along = with_me_;
  with_me_.clear();
  TForm* active = active_before_;
  active_before_ = nullptr;
  QTimer::singleShot(kWindowManagerMs, this, [this, taken_along, active] {
    // Minimized again meanwhile (the news may not have reached Qt yet): an
    // activation now would undo it.
    if (isMinimized() || IconicOnServer(this)) return;
    // One that the window manager left iconified comes back as it was.
    for (const WithMe& w : taken_along)
      if (!w.hidden_here && w.form->isMinimized()) {
        w.form->setWindowState(w.form->windowState() & ~Qt::WindowMinimized);
        w.form->ShowAsMainFormsOwn();
      }
    // The focus where it was, on this form as well (a restore without
    // activation leaves it nowhere), unless it went to another form
    // meanwhile (a click).
    QWidget* now = QApplication::activeWindow();
    if (active && active->isVisible() && (!now || now == this)) {
      active->raise();
      active->activateWindow();
    }
  });
}

void TForm::SetTabOrder(std::initializer_list<QWidget*> order) {
  QWidget* previous = nullptr;
  for (QWidget* w : order) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
  if (order.size() > 0) (*order.begin())->setFocus();
}

void TForm::closeEvent(QCloseEvent* event) {
  event->accept();  // hides the form; it lives on with its state
  if (Application && Application->MainForm() == this) {
    for (TForm* form : Application->Forms()) form->hide();
    Application->quit();
  }
}

void Place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(left, top, width, height);
}

// ---------------------------------------------------------------- controls

TLabel::TLabel(TForm* form, int left, int top, const QString& caption)
    : QLabel(caption, form->Client()) {
  move(left, top);
  adjustSize();
}

TEdit::TEdit(TForm* form, int left, int top, int width, int height, const QString& text)
    : QLineEdit(text, form->Client()) {
  Place(this, left, top, width, height);
  setCursorPosition(0);
}

TButton::TButton(TForm* form, int left, int top, int width, int height, const QString& caption)
    : QPushButton(caption, form->Client()) {
  Place(this, left, top, width, height);
  setAutoDefault(false);
  setDefault(false);
}

void TButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    if (!event->isAutoRepeat()) click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

namespace {

// The stock picture of a Close button: an open door, 16 by 16.
const char* const kDoor[] = {
    "16 16 6 1",
    "  c None",
    ". c #000000",
    "b c #7F4A14",
    "l c #C88A3C",
    "f c #808080",
    "y c #FFFF00",
    "     .........  ",
    "     .fffffff.  ",
    "     .f.....f.  ",
    "  ...bf.   .f.  ",
    "  .lbbf.   .f.  ",
    "  .llbf.   .f.  ",
    "  .llbf.   .f.  ",
    "  .llbf.   .f.  ",
    "  .ylbf.   .f.  ",
    "  .llbf.   .f.  ",
    "  .llbf.   .f.  ",
    "  .llbf.   .f.  ",
    "  .llbf.   .f.  ",
    "  .lbbf.....f.  ",
    "  ...bfffffff.  ",
    "     .........  ",
};

}  // namespace

TBitBtn::TBitBtn(TForm* form, int left, int top, int width, int height)
    : TButton(form, left, top, width, height, QStringLiteral("&Close")) {
  setIcon(QIcon(QPixmap(kDoor)));
  setIconSize(QSize(16, 16));
  QObject::connect(this, &QPushButton::clicked, form, [form] { form->close(); });
}

TComboBox::TComboBox(TForm* form, int left, int top, int width, int height, const QString& text,
                     const QStringList& items)
    : QComboBox(form->Client()) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  addItems(items);
  setEditText(text);
  Place(this, left, top, width, height);
}

TCheckBox::TCheckBox(TForm* form, int left, int top, int width, int height, const QString& caption)
    : QCheckBox(caption, form->Client()) {
  setTristate(false);
  Place(this, left, top, width, height);
}

TMemo::TMemo(TForm* form, int left, int top, int width, int height)
    : QPlainTextEdit(form->Client()) {
  Place(this, left, top, width, height);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void TMemo::Append(const QString& line) {
  QTextDocument* doc = document();
  // The last block is empty when the text is empty or ends with a break.
  const bool at_line_start = doc->lastBlock().length() <= 1;
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  // Not recorded for undo: turning undo off empties its stack, so after an
  // append there is nothing to take back.
  doc->setUndoRedoEnabled(false);
  cursor.insertText(at_line_start ? line + QChar('\n') : QChar('\n') + line);
  doc->setUndoRedoEnabled(true);
  setTextCursor(cursor);
  ensureCursorVisible();
}

QString TMemo::Text() const {
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return text;
}

bool TMemo::canInsertFromMimeData(const QMimeData* source) const {
  return source && !source->formats().isEmpty() && QPlainTextEdit::canInsertFromMimeData(source);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (source && !source->formats().isEmpty()) QPlainTextEdit::insertFromMimeData(source);
}

TMainMenu::TMainMenu(TForm* form) : QMenuBar(form) {}

QAction* TMainMenu::AddItem(const QString& caption) { return addAction(caption); }

// ---------------------------------------------------------------- TSaveDialog

TSaveDialog::TSaveDialog(TForm* owner, const QString& file_name, const QString& filter)
    : FileName(file_name), Filter(filter), owner_(owner) {}

QStringList TSaveDialog::NameFilters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    // "*.*" means every file, also one without a dot in its name.
    if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    filters << parts[i] + " (" + pattern + ")";
  }
  return filters;
}

namespace {

// Centres a window's frame on an area once the window manager has framed
// it: before that Qt knows its client size only, and centring by that puts
// the frame off by half its borders and caption.
class CentreFrameOn : public QObject {
 public:
  CentreFrameOn(QWidget* window, QRect area) : QObject(window), area_(area) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    auto* w = static_cast<QWidget*>(watched);
    if (!done_ && (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show) && w->isVisible()) {
      const QRect frame = w->frameGeometry();
      if (frame.size() != w->size()) {  // framed
        done_ = true;
        w->move(area_.center() - QPoint(frame.width() / 2, frame.height() / 2));
      }
    }
    return false;
  }

 private:
  QRect area_;
  bool done_ = false;
};

}  // namespace

bool TSaveDialog::Execute() {
  const std::uint16_t control = gk::X87ControlWord();
  const QStringList filters = NameFilters(Filter);
  QFileDialog dialog(owner_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[FilterIndex - 1]);
  // The name as typed: a folder that is not there (a save that failed)
  // stays in the name box, after the deepest folder of it that is, where
  // the dialog starts; Qt garbles such a path given whole.
  const QFileInfo typed(FileName);
  if (!FileName.isEmpty() && typed.isAbsolute() && !typed.absoluteDir().exists()) {
    QString folder = typed.absolutePath(), rest = typed.fileName();
    while (!QDir(folder).exists() && folder != QStringLiteral("/")) {
      rest = QFileInfo(folder).fileName() + QLatin1Char('/') + rest;
      folder = QFileInfo(folder).path();
    }
    dialog.setDirectory(folder);
    dialog.selectFile(rest);
  } else {
    dialog.selectFile(FileName);
  }
  // The desktop's own dialog where its platform theme offers one; Qt's
  // otherwise, then wide enough for its columns, centred on the screen (not
  // on its window) and out of the task bar. A native dialog ignores these.
  dialog.resize(dialog.sizeHint().expandedTo(QSize(640, 420)));
  const QRect screen_area =
      (owner_ ? owner_->screen() : QGuiApplication::primaryScreen())->geometry();
  dialog.move(screen_area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  new CentreFrameOn(&dialog, screen_area);  // and again by its frame, once it has one
  SkipTaskbar(&dialog);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  // Whatever the dialog did to the floating-point unit is undone.
  gk::X87LoadControlWord(control);
  gk::X87ClearFlags();
  if (!confirmed) return false;
  const QString path = dialog.selectedFiles().value(0);
  // The name buffer holds 259 characters and the terminating zero.
  if (path.isEmpty() || path.size() > 259) return false;
  FileName = path;
  const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
  if (index >= 0) FilterIndex = static_cast<int>(index) + 1;
  return true;
}

}  // namespace forms
