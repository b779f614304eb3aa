// The four windows driven as a user drives them: clicks, keys, the real save
// dialog and the real error box.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <unistd.h>

#include "InverseForm.hpp"
#include "ResultLog.hpp"
#include "Start.hpp"
#include "Unit1.hpp"
#include "Unit2.hpp"
#include "application.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

using forms::Application;

namespace {

const QString kForwardHeaders =
    "Первод географических координат в прямоугольные\r\n"
    "    Широта            Долгота               Х                    Y\r\n";
const QString kForwardLine = "51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207";
const QString kInverseHeaders =
    "Первод прямоугольных координат в географические\r\n"
    "        X                        Y                  Широта            Долгота\r\n";
const QString kInverseLine = "5728374,726 & 4710198,207 & 51 38 43,9024 & 24 2 13,1361";

// Answers the next modal dialog from inside its own loop.
void WhenModal(std::function<void(QWidget*)> answer) {
  QTimer::singleShot(0, [answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      WhenModal(answer);  // not up yet
      return;
    }
    answer(modal);
  });
}

// Chooses `path` in the save dialog that the next command opens.
void ConfirmSave(const QString& path) {
  WhenModal([path](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    // Typed into the name box, as a user does.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept();
  });
}

class WindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    gk::InitNumericEnvironment();
    gk::SetDecimalSeparator(',');
    // As at start: the four forms in their order, all hidden.
    new TForm4;
    new TForm1;
    new TForm3;
    new TForm2;
    Application->ErrorBoxHook = [this](const QString& caption, const QString& text) {
      errors << caption + ": " + text;
    };
  }
  void TearDown() override {
    Application->ErrorBoxHook = nullptr;
    Application->DestroyForms();
    gk::SetDecimalSeparator('.');
    EXPECT_EQ(gk::X87ControlWord(), gk::kControlWord);
    EXPECT_EQ(gk::X87StatusWord() & gk::kFaultFlags, 0);
  }
  QString Saved(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromLatin1(f.readAll().toHex());
  }
  QStringList errors;
  QTemporaryDir dir;
};

TEST_F(WindowsTest, StartShowsOnlyTheStartWindow) {
  const std::vector<forms::TForm*> order{Form4, Form1, Form3, Form2};
  EXPECT_EQ(Application->Forms(), order);
  EXPECT_EQ(Application->MainForm(), Form4);
  Form4->Show();
  EXPECT_TRUE(Form4->isVisible());
  EXPECT_FALSE(Form1->isVisible() || Form3->isVisible() || Form2->isVisible());
  EXPECT_EQ(Form4->focusWidget(), Form4->Button1);
  EXPECT_EQ(Form4->windowTitle(), "Перевод координат");
  EXPECT_EQ(Form1->Tag, 1);
  EXPECT_EQ(Form3->Tag, 1);
}

TEST_F(WindowsTest, ControlsStandWhereTheDefinitionsPutThem) {
  EXPECT_EQ(Form1->Memo1->geometry(), QRect(0, 112, 305, 185));
  EXPECT_EQ(Form1->ComboBox1->geometry(), QRect(256, 24, 41, 21));
  EXPECT_EQ(Form1->Edit7->geometry(), QRect(272, 48, 33, 21));
  EXPECT_EQ(Form3->Memo1->geometry(), QRect(0, 64, 313, 193));
  EXPECT_EQ(Form3->CheckBox1->geometry(), QRect(168, 8, 121, 17));
  EXPECT_EQ(Form4->BitBtn1->geometry(), QRect(64, 72, 75, 25));
  EXPECT_EQ(Form4->BitBtn1->text(), "&Close");
  EXPECT_EQ(Form2->size(), QSize(183, 113));
  // Every caption fits its control in the chosen font.
  for (forms::TButton* b : {Form4->Button1, Form4->Button2, Form1->Button1, Form3->Button1})
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width())
        << b->text().toStdString();
  for (QLabel* l : {Form2->Label1, Form2->Label2, Form2->Label3, Form2->Label4})
    EXPECT_LT(std::abs(l->x() + l->width() / 2 - 91), 3) << l->text().toStdString();
  EXPECT_LE(Form1->Label7->x() + Form1->Label7->width(), Form1->Edit7->x());
  EXPECT_LE(Form3->Label3->x() + Form3->Label3->width(), Form3->Edit3->x());
}

TEST_F(WindowsTest, TabOrderFollowsTheDefinitions) {
  auto chain = [](QWidget* first, int n) {
    std::vector<QWidget*> got{first};
    for (QWidget* w = first; got.size() < static_cast<std::size_t>(n);) {
      w = w->nextInFocusChain();
      if (w->focusPolicy() & Qt::TabFocus) got.push_back(w);
    }
    return got;
  };
  const std::vector<QWidget*> forward{Form1->Edit1, Form1->Edit2,   Form1->Edit3, Form1->Edit4,
                                      Form1->Edit5, Form1->Edit6,   Form1->Button1,
                                      Form1->Edit7, Form1->Memo1, Form1->ComboBox1};
  EXPECT_EQ(chain(Form1->Edit1, 10), forward);
  const std::vector<QWidget*> start{Form4->Button1, Form4->Button2, Form4->BitBtn1};
  EXPECT_EQ(chain(Form4->Button1, 3), start);
}

TEST_F(WindowsTest, ComputeTwiceWritesTheHeadersOnce) {
  Form1->Show();
  QTest::mouseClick(Form1->Button1, Qt::LeftButton);
  EXPECT_EQ(Form1->Memo1->Text(), kForwardHeaders + kForwardLine + "\r\n");
  EXPECT_EQ(Form1->Tag, 2);
  Form1->N1->trigger();  // the menu item runs the same command
  EXPECT_EQ(Form1->Memo1->Text(), kForwardHeaders + kForwardLine + "\r\n" + kForwardLine + "\r\n");
  EXPECT_EQ(Form1->Tag, 3);
  EXPECT_FALSE(Form1->Memo1->document()->isUndoAvailable());
  // The inverse window counts on its own.
  Form3->Button1->click();
  EXPECT_EQ(Form3->Memo1->Text(), kInverseHeaders + kInverseLine + "\r\n");
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WindowsTest, FailedFirstComputeKeepsTheCounter) {
  Form1->Edit3->setText("43.9023");
  Form1->Button1->click();
  EXPECT_EQ(errors, QStringList{"ui_tests: '43.9023' is not a valid floating point value."});
  EXPECT_EQ(Form1->Memo1->Text(), "");
  EXPECT_EQ(Form1->Tag, 1);
  Form1->Edit3->setText("43,9023");
  Form1->Button1->click();
  EXPECT_EQ(Form1->Memo1->Text(), kForwardHeaders + kForwardLine + "\r\n");
  // The same in the inverse window, with an arithmetic fault.
  Form3->Edit1->setText("6E25");
  Form3->Button1->click();
  EXPECT_EQ(errors.last(), "ui_tests: Floating point division by zero.");
  EXPECT_EQ(Form3->Tag, 1);
}

// A paste when nothing owns the clipboard (an empty source, no format)
// does nothing: Qt 6.4 ended the program there. A paste of text still
// pastes, by Ctrl+V and by the middle button.
TEST_F(WindowsTest, APasteFromAnEmptyClipboardDoesNothing) {
  Form1->Show();
  Form1->Button1->click();
  const QString before = Form1->Memo1->Text();
  QGuiApplication::clipboard()->setMimeData(new QMimeData);
  Form1->Memo1->setFocus();
  QTest::keyClick(Form1->Memo1, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Form1->Memo1->Text(), before);
  QGuiApplication::clipboard()->setText("pasted");
  Form1->Memo1->moveCursor(QTextCursor::End);
  QTest::keyClick(Form1->Memo1, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Form1->Memo1->Text(), before + "pasted");
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WindowsTest, ZoneTypeFiveCountsButWritesNoLine) {
  Form1->ComboBox1->setEditText("5");
  Form1->Button1->click();
  EXPECT_EQ(Form1->Memo1->Text(), kForwardHeaders);
  EXPECT_EQ(Form1->Tag, 2);
  Form1->Button1->click();
  EXPECT_EQ(Form1->Memo1->Text(), kForwardHeaders);
  EXPECT_EQ(Form1->Tag, 3);
  Form1->ComboBox1->setCurrentIndex(1);  // "3"
  Form1->Button1->click();
  EXPECT_EQ(Form1->Memo1->Text(),
            kForwardHeaders + "51 38 43,9023  24 02 13,1360  5728374,724  210198,207\r\n");
}

TEST_F(WindowsTest, TypedTextWithoutLineBreakStaysOnItsLine) {
  Form1->Show();
  Form1->Button1->click();
  Form1->Memo1->moveCursor(QTextCursor::End);
  QTest::keyClicks(Form1->Memo1, "abc");
  Form1->Button1->click();
  const QString after_abc = kForwardHeaders + kForwardLine + "\r\nabc\r\n" + kForwardLine;
  EXPECT_EQ(Form1->Memo1->Text(), after_abc);
  Form1->Button1->click();
  EXPECT_EQ(Form1->Memo1->Text(), after_abc + "\r\n" + kForwardLine);
  // The caret stands after the appended text.
  EXPECT_EQ(Form1->Memo1->textCursor().position(),
            Form1->Memo1->document()->characterCount() - 1);
  // Clearing the log does not bring the headers back.
  Form1->Memo1->clear();
  Form1->Button1->click();
  EXPECT_EQ(Form1->Memo1->Text(), kForwardLine + "\r\n");
}

TEST_F(WindowsTest, SaveWritesTheLogInWindows1251) {
  const QString path = dir.filePath("log.txt");
  Form1->Button1->click();
  ConfirmSave(path);
  Form1->N2->trigger();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  ASSERT_EQ(bytes.size(), 174);  // 47 + 2 + 66 + 2 + 55 + 2
  EXPECT_EQ(bytes.left(6), QByteArray("\xCF\xE5\xF0\xE2\xEE\xE4"));  // "Первод"
  EXPECT_EQ(bytes.mid(115), QByteArray("\r\n") + kForwardLine.toLatin1() + "\r\n");
  EXPECT_EQ(Form1->SaveDialog1.FileName, path);
  // Saving again replaces the file without a question; the dialog proposes
  // the path chosen before.
  Form1->Memo1->clear();
  WhenModal([path](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    EXPECT_EQ(dialog->selectedFiles().value(0), path);
    static_cast<QDialog*>(dialog)->accept();
  });
  Form1->N2->trigger();
  EXPECT_EQ(QFile(path).size(), 0);
}

// A character the code page lacks becomes "?" alone: every character after
// it keeps its byte.
TEST(SavedLog, OneUnencodableCharacterChangesNoOther) {
  QByteArray all;
  for (int b = 0x20; b < 0x100; ++b)
    if (b != 0x98) all += static_cast<char>(b);
  QStringDecoder decode("windows-1251");
  const QString text = decode(all);
  ASSERT_EQ(text.size(), all.size());
  EXPECT_EQ(ui::ToWindows1251(QString::fromUtf8("×") + text + QString::fromUtf8("\U0001F600−") +
                              text + "\r\n"),
            "?" + all + "??" + all + "\r\n");
}

TEST_F(WindowsTest, SaveTakesTheNameAsTypedAndKeepsTheFilter) {
  EXPECT_EQ(Form3->SaveDialog1.FileName, "Перевод в прям.txt");
  EXPECT_EQ(Form3->SaveDialog1.FilterIndex, 1);
  const QString path = dir.filePath("no_extension");
  WhenModal([path](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    EXPECT_EQ(dialog->selectedNameFilter(), "Текст (*.txt)");
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Текст (*.txt)", "Word (*.doc)"}));
    dialog->selectNameFilter("Word (*.doc)");
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
  });
  Form3->Button1->click();
  Form3->N2->trigger();
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_FALSE(QFile::exists(path + ".txt") || QFile::exists(path + ".doc"));
  EXPECT_EQ(Form3->SaveDialog1.FilterIndex, 2);
  EXPECT_EQ(Saved(path), QString::fromLatin1(ui::ToWindows1251(kInverseHeaders + kInverseLine +
                                                               "\r\n").toHex()));
}

// After a save into a folder that is not there, the next dialog proposes
// that path as typed, and confirming it names that path again (not one in
// the working folder).
TEST_F(WindowsTest, TheDialogAfterAFailedSaveProposesThePathAsTyped) {
  const QString missing = dir.filePath("gone/deeper/log.txt");
  Form1->Button1->click();
  ConfirmSave(missing);
  Form1->N2->trigger();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(Form1->SaveDialog1.FileName, missing);
  QString proposed;
  WhenModal([&proposed](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    proposed = dialog->selectedFiles().value(0);
    static_cast<QDialog*>(dialog)->accept();
  });
  Form1->N2->trigger();
  EXPECT_EQ(proposed.toStdString(), missing.toStdString());
  EXPECT_EQ(Form1->SaveDialog1.FileName.toStdString(), missing.toStdString());
  EXPECT_EQ(errors.size(), 2);
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("log.txt")));
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("deeper/log.txt")));
}

TEST_F(WindowsTest, CancelWritesNothing) {
  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  QDir::setCurrent(dir.path());
  Form1->N2->trigger();
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(Form1->SaveDialog1.FileName, "Перевод.txt");
}

TEST_F(WindowsTest, SaveFailuresReachTheErrorBox) {
  const QString missing = dir.filePath("no/such/folder/log1");
  ConfirmSave(missing);
  Form1->N2->trigger();
  EXPECT_EQ(errors.value(0), "ui_tests: Cannot create file " + missing + ".");
  EXPECT_FALSE(QFile::exists(missing));
  EXPECT_EQ(Form1->SaveDialog1.FileName, missing);
  ConfirmSave("/dev/full");
  Form1->Button1->click();
  Form1->N2->trigger();
  EXPECT_EQ(errors.value(1), "ui_tests: Stream write error.");
  // The next computation runs as after start-up.
  Form1->Button1->click();
  EXPECT_EQ(Form1->Tag, 3);
}

TEST_F(WindowsTest, SaveIntoAPlaceThatTakesNoFileLeavesNone) {
  // Root may write into any folder whatever its mode, so a read-only folder is
  // /proc for root and a folder of mode 0555 for anybody else.
  QString folder = "/proc";
  if (geteuid() != 0) {
    folder = dir.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  }
  const QString path = folder + "/log.txt";
  ConfirmSave(path);
  Form3->N2->trigger();
  EXPECT_EQ(errors.value(0), "ui_tests: Cannot create file " + path + ".");
  EXPECT_FALSE(QFile::exists(path));
}

// A full disk while an earlier file of the same name is there: the earlier
// file stays as it was, byte for byte, and no temporary file is left.
TEST_F(WindowsTest, FailedSaveKeepsTheEarlierFile) {
  const QString path = dir.filePath("log.txt");
  {
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier log\r\n");
  }
  Form1->Button1->click();  // 174 bytes to save
  // Files may grow to 100 bytes: the write fails as on a full disk.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ConfirmSave(path);
  Form1->N2->trigger();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(errors.value(0), "ui_tests: Stream write error.");
  QFile earlier(path);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), QByteArray("earlier log\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"log.txt"});
  // With room again the same save goes through.
  ConfirmSave(path);
  Form1->N2->trigger();
  EXPECT_EQ(QFile(path).size(), 174);
}

// A pipe is no file to save to: the error box comes at once, the window
// never waits for a reader.
TEST_F(WindowsTest, SaveOntoAPipeIsAnErrorAtOnce) {
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  Form1->Button1->click();
  ConfirmSave(fifo);
  Form1->N2->trigger();
  EXPECT_EQ(errors.value(0), "ui_tests: Cannot create file " + fifo + ".");
}

// The file that a save replaces keeps its owner, group and mode, set-user-ID
// bit included (another owner only where this process may give it).
TEST_F(WindowsTest, ReplacingAFileKeepsItsOwnerAndMode) {
  const QString path = dir.filePath("kept.txt");
  const QByteArray native = QFile::encodeName(path);
  const bool root = geteuid() == 0;
  for (const mode_t mode : {mode_t(04640), mode_t(0444)}) {
    if (mode == 0444 && !root) continue;  // only root may write a read-only file
    QFile(path).remove();
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    if (root) {
      ASSERT_EQ(chown(native.constData(), 1234, 5678), 0);
    }
    ASSERT_EQ(chmod(native.constData(), mode), 0);
    Form1->Button1->click();
    ConfirmSave(path);
    Form1->N2->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
    struct stat st {};
    ASSERT_EQ(stat(native.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_GT(st.st_size, 0);
    if (root) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 5678u);
    }
  }
}

// While it lives, this thread keeps the permission checks that root may
// pass over (its effective set without DAC override and DAC read/search),
// so that root meets a read-only folder as a user does.
class PermissionChecksKept {
 public:
  PermissionChecksKept() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~PermissionChecksKept() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }
  bool active() const { return active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

// A writable file in a folder where no new file may be made is written in
// place.
TEST_F(WindowsTest, AFileInAReadOnlyFolderIsWrittenInPlace) {
  std::optional<PermissionChecksKept> checks;
  if (geteuid() == 0) {
    checks.emplace();
    if (!checks->active()) GTEST_SKIP() << "root, and the permission checks cannot be kept";
  }
  const QString folder = dir.filePath("ro");
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString path = folder + "/log.txt";
  ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);
  ASSERT_FALSE(QFile(folder + "/probe").open(QIODevice::WriteOnly)) << "the folder takes new files";
  Form1->Button1->click();
  ConfirmSave(path);
  Form1->N2->trigger();
  chmod(QFile::encodeName(folder).constData(), 0755);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
  EXPECT_EQ(QFile(path).size(), 174);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"log.txt"});
}

TEST_F(WindowsTest, APathOverTheLimitSavesNothing) {
  // 259 characters is the longest path the dialog hands back.
  const QString base = dir.path() + "/";
  const QString longest = base + QString(259 - base.size(), 'a');
  const QString too_long = base + QString(260 - base.size(), 'b');
  ConfirmSave(too_long);
  Form1->N2->trigger();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_FALSE(QFile::exists(too_long));
  EXPECT_EQ(Form1->SaveDialog1.FileName, "Перевод.txt");
  ConfirmSave(longest);
  Form1->N2->trigger();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
  EXPECT_TRUE(QFile::exists(longest));
}

TEST_F(WindowsTest, TheRealErrorBox) {
  Application->ErrorBoxHook = nullptr;
  QString caption, text;
  bool critical = false, one_ok_button = false;
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    critical = box->icon() == QMessageBox::Critical;
    one_ok_button = box->buttons().size() == 1 && box->button(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->click();
  });
  Form3->Edit2->setText("4710198.207");
  Form3->Show();
  Form3->Button1->click();
  EXPECT_EQ(caption, "ui_tests");
  EXPECT_EQ(text, "'4710198.207' is not a valid floating point value.");
  EXPECT_TRUE(critical);
  EXPECT_TRUE(one_ok_button);
  EXPECT_EQ(Form3->Memo1->Text(), "");
}

// The error box of a failed save opens over the window that saved, not the
// start window: when the dialog has closed, no window is active yet.
TEST_F(WindowsTest, TheErrorBoxOfAFailedSaveIsOverTheWindowThatSaved) {
  Application->ErrorBoxHook = nullptr;
  const QString missing = dir.filePath("no/such/folder/log1");
  QWidget* owner = nullptr;
  QString text;
  Form4->Show();
  Form1->Show();
  QTRY_COMPARE(QApplication::activeWindow(), Form1);
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(missing);
    static_cast<QDialog*>(dialog)->accept();
    WhenModal([&](QWidget* box) {
      owner = box->parentWidget();
      text = qobject_cast<QMessageBox*>(box)->text();
      qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
  });
  Form1->N2->trigger();
  EXPECT_EQ(text, "Cannot create file " + missing + ".");
  EXPECT_EQ(owner, Form1);
}

// A conversion window made wider or narrower: the menu bar spans it, and
// every control stays where it was.
TEST_F(WindowsTest, AResizedWindowsMenuBarSpansIt) {
  for (forms::TForm* form : {static_cast<forms::TForm*>(Form1), static_cast<forms::TForm*>(Form3)}) {
    form->Show();
    ASSERT_NE(form->Menu(), nullptr);
    const QRect button = form->findChild<QPushButton*>()->geometry();
    for (const int width : {form->width() + 300, form->width() - 100}) {
      form->resize(width, form->height() + 50);
      QApplication::processEvents();
      EXPECT_EQ(form->Menu()->width(), width);
      EXPECT_EQ(form->Client()->width(), width);
      EXPECT_EQ(form->findChild<QPushButton*>()->geometry(), button);
    }
  }
}

TEST_F(WindowsTest, ErrorTextGetsAFullStopByItsLastCharacter) {
  for (const auto& [message, shown] : std::vector<std::pair<QString, QString>>{
           {"Stream write error", "Stream write error."},
           {"Done.", "Done."},
           {"What?", "What?."},
           {"Wow!", "Wow!"},
           {"(x)", "(x)"},
           {"", ""}}) {
    errors.clear();
    Application->ShowException(message);
    EXPECT_EQ(errors.value(0), "ui_tests: " + shown);
  }
}

TEST(ApplicationTitle, ComesFromTheExecutableName) {
  EXPECT_EQ(forms::TitleFromExecutable("TOOL.EXE"), "Tool");
  EXPECT_EQ(forms::TitleFromExecutable("/opt/x/MY.TOOL.EXE"), "My");
  EXPECT_EQ(forms::TitleFromExecutable("/usr/bin/gkcoord"), "gkcoord");
  EXPECT_EQ(forms::TitleFromExecutable("/a.b/GKCoord"), "Gkcoord");
}

TEST_F(WindowsTest, WindowsAreSingleAndKeepTheirState) {
  const QRect screen = Form1->screen()->geometry();
  Form4->Show();
  Form4->Button1->click();
  EXPECT_TRUE(Form1->isVisible());
  EXPECT_EQ(Form1->pos(), QPoint((screen.width() - 319) / 2, (screen.height() - 346) / 2));
  Form1->Edit1->setText("52");
  Form1->Button1->click();
  Form1->move(10, 20);
  Form1->close();
  EXPECT_FALSE(Form1->isVisible());
  EXPECT_TRUE(Form4->isVisible());
  Form4->Button1->click();
  Form4->Button1->click();
  EXPECT_TRUE(Form1->isVisible());
  EXPECT_EQ(Form1->pos(), QPoint(10, 20));
  EXPECT_EQ(Form1->Edit1->text(), "52");
  EXPECT_EQ(Form1->Tag, 2);
  EXPECT_EQ(Application->Forms().size(), 4u);
  // The About window, twice from the menu: still one.
  Form1->N3->trigger();
  Form1->N3->trigger();
  EXPECT_TRUE(Form2->isVisible());
  EXPECT_EQ(Application->Forms().size(), 4u);
  // A window minimized by its own title-bar button comes back by its command.
  for (forms::TForm* form : {static_cast<forms::TForm*>(Form1), static_cast<forms::TForm*>(Form2)}) {
    form->setWindowState(form->windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(form->isMinimized());
    if (form == Form1)
      Form4->Button1->click();
    else
      Form1->N3->trigger();
    EXPECT_FALSE(form->isMinimized()) << form->windowTitle().toStdString();
    EXPECT_TRUE(form->isVisible());
  }
}

// Where nothing iconifies the start window's transients with it (no window
// manager here), minimizing it hides them, and the restore brings them back
// where they were, the focus on the one that had it.
TEST_F(WindowsTest, MinimizingTheStartWindowTakesTheOthersAlong) {
  Form4->Show();
  Form1->Show();
  Form3->Show();
  Form1->move(30, 40);
  Form1->activateWindow();
  QApplication::setActiveWindow(Form1);
  Form4->setWindowState(Form4->windowState() | Qt::WindowMinimized);
  QTRY_VERIFY_WITH_TIMEOUT(!Form1->isVisible() && !Form3->isVisible(), 5000);
  Form4->setWindowState(Form4->windowState() & ~Qt::WindowMinimized);
  QTRY_VERIFY_WITH_TIMEOUT(Form1->isVisible() && Form3->isVisible(), 5000);
  EXPECT_EQ(Form1->pos(), QPoint(30, 40));
  EXPECT_FALSE(Form2->isVisible());  // closed before, closed after
  QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(Form1), 5000);
}

TEST_F(WindowsTest, CheckBoxShowsAndHidesTheMeridian) {
  Form3->Show();
  EXPECT_FALSE(Form3->Label3->isVisibleTo(Form3) || Form3->Edit3->isVisibleTo(Form3));
  Form3->Edit3->setText("not a number");
  Form3->Edit2->setText("210198,207");
  Form3->Button1->click();  // unchecked: Edit3 is not read, Y has no zone digits
  EXPECT_TRUE(errors.isEmpty());
  QTest::mouseClick(Form3->CheckBox1, Qt::LeftButton, {}, QPoint(4, 8));
  EXPECT_TRUE(Form3->CheckBox1->Checked());
  EXPECT_TRUE(Form3->Label3->isVisible() && Form3->Edit3->isVisible());
  EXPECT_EQ(Form3->Edit3->text(), "not a number");
  Form3->Edit3->setText("21");
  Form3->Button1->click();
  EXPECT_TRUE(Form3->Memo1->Text().endsWith(
      "5728374,726 & 210198,207 & 51 38 43,9024 & 24 2 13,1361\r\n"));
  Form3->Edit3->clear();
  Form3->Button1->click();
  EXPECT_EQ(errors.value(0), "ui_tests: '' is not a valid floating point value.");
  Form3->CheckBox1->setFocus();
  QTest::keyClick(Form3->CheckBox1, Qt::Key_Space);
  EXPECT_FALSE(Form3->CheckBox1->Checked());
  EXPECT_FALSE(Form3->Label3->isVisible() || Form3->Edit3->isVisible());
}

TEST_F(WindowsTest, CloseButtonClosesTheStartWindowOnce) {
  int closes = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Close) ++*n;
      return false;
    }
  } counter(&closes);
  Form4->installEventFilter(&counter);
  Form4->Show();
  Form1->Show();
  Form2->Show();
  Form4->BitBtn1->setFocus();
  QTest::keyClick(Form4->BitBtn1, Qt::Key_Return);
  EXPECT_EQ(closes, 1);
  // Every window leaves with the start window.
  EXPECT_FALSE(Form4->isVisible() || Form1->isVisible() || Form2->isVisible());
  Form4->Show();
  QTest::keyClick(Form4->BitBtn1, Qt::Key_Space);
  EXPECT_EQ(closes, 2);
  Form4->removeEventFilter(&counter);
  // Esc does nothing.
  Form4->Show();
  QTest::keyClick(Form4, Qt::Key_Escape);
  EXPECT_TRUE(Form4->isVisible());
}

}  // namespace

namespace {

// The platform before the application is made: X11 where an X server is
// (Xwayland on a Wayland desktop), unless the user chose one; Qt's own
// choice without an X server.
TEST(Platform, PrefersX11WhereThereIsAnXServer) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM"), display = qgetenv("DISPLAY");
  char name[] = "gkcoord", option[] = "-platform", wayland[] = "wayland";
  char* bare[] = {name, nullptr};
  char* chosen[] = {name, option, wayland, nullptr};
  const struct {
    const char* display;
    const char* platform;  // nullptr: unset
    char** argv;
    int argc;
    const char* result;  // nullptr: still unset
  } cases[] = {
      {":0", nullptr, bare, 1, "xcb"},
      {"", nullptr, bare, 1, nullptr},
      {":0", "wayland", bare, 1, "wayland"},
      {":0", nullptr, chosen, 3, nullptr},
  };
  for (const auto& c : cases) {
    qputenv("DISPLAY", c.display);
    if (c.platform)
      qputenv("QT_QPA_PLATFORM", c.platform);
    else
      qunsetenv("QT_QPA_PLATFORM");
    forms::PreferX11(c.argc, c.argv);
    if (c.result)
      EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.result) << c.display;
    else
      EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) << c.display << c.argc;
  }
  qputenv("QT_QPA_PLATFORM", platform);
  if (display.isNull())
    qunsetenv("DISPLAY");
  else
    qputenv("DISPLAY", display);
}

}  // namespace
