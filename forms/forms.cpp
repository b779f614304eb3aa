#include "forms.hpp"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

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
  client_ = new QWidget(this);
  client_->setGeometry(0, menu_height, client_width, client_height);
  resize(client_width, menu_height + client_height);
  if (border == TBorderStyle::bsSingle) setFixedSize(size());
  if (Application) Application->Register(this);
}

void TForm::Show() {
  if (!shown_before_) {
    shown_before_ = true;
    const QRect screen_area = screen()->geometry();
    move(std::max(0, (screen_area.width() - outer_width_) / 2),
         std::max(0, (screen_area.height() - outer_height_) / 2));
  }
  show();
  raise();
  activateWindow();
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

TBitBtn::TBitBtn(TForm* form, int left, int top, int width, int height)
    : TButton(form, left, top, width, height, QStringLiteral("&Close")) {
  setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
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
  dialog.selectFile(FileName);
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
