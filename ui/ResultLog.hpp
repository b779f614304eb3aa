// ResultLog: the result log and Save command of TForm1 and TForm3.
#pragma once
// The result log of a conversion window and its Save command, shared by the
// forward and the inverse window.

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

#include "errors.hpp"
#include "forms.hpp"

namespace ui {

// The file of a Save could not be created: "Cannot create file <path>".
class EFCreateError : public gk::Exception {
 public:
  using gk::Exception::Exception;
};

// Writing the file failed: "Stream write error".
class EWriteError : public gk::Exception {
 public:
  EWriteError() : gk::Exception("Stream write error") {}
};

// Appends the lines of a conversion to the log, in order, one log line each.
void AppendLines(forms::TMemo* memo, const std::vector<std::string>& lines);

// The log's text as it is saved: Windows-1251, a character it cannot hold as
// "?", no byte-order mark.
QByteArray ToWindows1251(const QString& text);

// The Save command: runs the dialog; on a confirmed name writes the whole
// text of the log to that path, exactly its bytes. The text goes to a
// temporary file beside the target, which it replaces only when every byte
// is written, so a failed save leaves an earlier file as it was.
// @exception EFCreateError the file cannot be created or replaced
// @exception EWriteError writing failed (a full disk)
void SaveLog(forms::TSaveDialog& dialog, const forms::TMemo* memo);

}  // namespace ui
