// ResultLog: the result log and Save command of TForm1 and TForm3.

#include "ResultLog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include "cp1251.hpp"

namespace ui {

void AppendLines(forms::TMemo* memo, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) memo->Append(QString::fromStdString(line));
}

QByteArray ToWindows1251(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::string bytes;
  gk::AppendWindows1251(bytes, std::string_view(utf8.constData(), utf8.size()));
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

namespace {

// Writes all of bytes; false when the device takes fewer (a full disk). The
// file is unbuffered so that a short write is seen here: a buffered
// QSaveFile of Qt 6.4 commits a file that a full disk cut short.
bool WriteWhole(QFileDevice& file, const QByteArray& bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

void SaveLog(forms::TSaveDialog& dialog, const forms::TMemo* memo) {
  if (!dialog.Execute()) return;
  const QString path = dialog.FileName;
  const QByteArray bytes = ToWindows1251(memo->Text());
  const std::string cannot_create = (QStringLiteral("Cannot create file ") + path).toStdString();
  const QByteArray native = QFile::encodeName(path);
  struct stat old {};
  const bool exists = stat(native.constData(), &old) == 0;
  const QFileInfo info(path);
  if (exists && (S_ISDIR(old.st_mode) || !info.isWritable())) throw EFCreateError(cannot_create);
  constexpr auto kMode = QIODevice::WriteOnly | QIODevice::Unbuffered;
  if (exists && !S_ISREG(old.st_mode)) {
    // A character device (a terminal, /dev/null) is written in place; a pipe
    // or a socket would hold the window until someone reads it.
    if (!S_ISCHR(old.st_mode)) throw EFCreateError(cannot_create);
    QFile file(path);
    if (!file.open(kMode)) throw EFCreateError(cannot_create);
    if (!WriteWhole(file, bytes)) throw EWriteError();
    return;
  }
  QSaveFile file(path);
  // A writable file in a folder where no new file may be made is written
  // in place, as it was before the safe replace.
  file.setDirectWriteFallback(true);
  if (!file.open(kMode)) throw EFCreateError(cannot_create);
  if (!WriteWhole(file, bytes)) {
    file.cancelWriting();
    throw EWriteError();
  }
  if (exists) {
    // The new file takes the old one's owner, group and mode, as far as this
    // process may give them: after the writing and after the owner, either
    // of which clears the set-user-ID bits. In place, the file keeps them.
    const int fd = file.handle();
    (void)!fchown(fd, old.st_uid, old.st_gid);
    (void)!fchmod(fd, old.st_mode & 07777);
  }
  if (!file.commit()) throw EWriteError();
}

}  // namespace ui
