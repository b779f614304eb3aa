// ResultLog: the result log and Save command of TForm1 and TForm3.

#include "ResultLog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
  const QString cannot_create = QStringLiteral("Cannot create file ") + path;
  const QFileInfo info(path);
  if (info.exists() && (info.isDir() || !info.isWritable()))
    throw EFCreateError(cannot_create.toStdString());
  constexpr auto kMode = QIODevice::WriteOnly | QIODevice::Unbuffered;
  if (info.exists() && !info.isFile()) {
    // A device or a pipe cannot be replaced; it is written in place.
    QFile file(path);
    if (!file.open(kMode)) throw EFCreateError(cannot_create.toStdString());
    if (!WriteWhole(file, bytes)) throw EWriteError();
    return;
  }
  QSaveFile file(path);
  if (!file.open(kMode)) throw EFCreateError(cannot_create.toStdString());
  if (!WriteWhole(file, bytes)) {
    file.cancelWriting();
    throw EWriteError();
  }
  if (!file.commit()) throw EWriteError();
}

}  // namespace ui
