#include "ResultLog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

namespace ui {

void AppendLines(forms::TMemo* memo, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) memo->Append(QString::fromStdString(line));
}

QByteArray ToWindows1251(const QString& text) {
  QStringEncoder encoder("windows-1251");
  QByteArray bytes;
  bytes.reserve(text.size());
  // Character by character, so that one the code page lacks becomes "?"
  // whatever the converter's own substitute would be.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QStringView ch = QStringView(text).mid(i, n);
    i += n - 1;
    if (ch.size() == 1 && ch[0].unicode() < 0x80) {
      bytes += static_cast<char>(ch[0].unicode());
      continue;
    }
    const QByteArray one = encoder.encode(ch);
    if (encoder.hasError() || one.size() != 1 || (one[0] == '?' && ch[0] != QChar('?')) ||
        one[0] == '\x1A') {
      bytes += '?';
      encoder.resetState();
    } else {
      bytes += one;
    }
  }
  return bytes;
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
