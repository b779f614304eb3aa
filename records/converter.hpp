#pragma once
// A record through its conversion: a line of the input split into fields
// (or the fields of the arguments), the values read from the columns of
// the layout, the point converted by geodesy/, and what it became handed to
// the writer of the output format. A failure is located: the column and
// the name of the input it is about, with a hint when the text would read
// with the other decimal separator.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "angles.hpp"
#include "fields.hpp"
#include "layout.hpp"
#include "lines.hpp"
#include "point.hpp"
#include "writer.hpp"

namespace records {

// What became of one line.
struct Outcome {
  bool ok = false;
  bool has_line = false;  // a line to write (false: none, as for a comment in legacy)
  bool point = false;     // the line held a point (not a comment, empty or header)
  std::string where;      // the column an error is about ("column 3 (latitude seconds)"), or ""
  std::string error;      // when not ok
  std::string warning;    // may be set when ok; changes nothing else
};

// Converts lines and records; one per thread, with its own writer.
// What to say of a text that is no number: " With -d , it reads as a
// number" when it is one with the other separator; and where it did not
// read as a number at all (unread), that a ',' after it is none of it (a
// map's "lat, lon") or that a hemisphere letter glued to it belongs to a
// one-field angle; else "".
std::string SeparatorHint(std::string_view text, bool unread = false);

// The fields of a header row, split as its records are.
std::vector<std::string> HeaderFields(const Layout& layout, std::string_view row);

class RecordConverter {
 public:
  // cp1251: the writer's lines in Windows-1251 with CR LF.
  RecordConverter(const Layout& layout, bool cp1251);

  // A line of the input without its line end. The text the writer gives
  // it, if any, is appended to line, without a line end. line_number names
  // a GPX or KML point that has no ID column.
  void ConvertLine(std::string_view text, Row row, std::string& line,
                   geodesy::Transforms& transforms, Outcome& outcome, long long line_number = 1);
  // The last header row of the input: its fields name the properties of a
  // document's points (without it, "column_N"). The same text again changes
  // nothing.
  void UseHeader(const std::string& row);
  // A record already split into fields (a single point from the arguments).
  void ConvertFields(const std::string_view* fields, std::size_t count, std::string& line,
                     geodesy::Transforms& transforms, Outcome& outcome);

  Writer& writer() { return *writer_; }

  // Whether the lines to come must be checked as UTF-8: an input taken as
  // UTF-8 that is not all ASCII. A line that is not UTF-8 is an error for
  // the column where it stops being so.
  // check: each line is checked as UTF-8 (from_utf16: it was decoded from
  // UTF-16, whose faults are marked so).
  void CheckUtf8(bool check, bool from_utf16 = false) {
    check_utf8_ = check;
    from_utf16_ = from_utf16;
  }

  // Forward or inverse points in the window's fields (blank-separated or
  // delimited, in the usual columns or those of --columns) written as
  // legacy lines or as a table, in SK-42 by the classic series without
  // keys: a batch may take them kPlainGroup lines
  // at a time, so that the series of one need not wait for the lines
  // before it. ConvertPlain reads and converts lines[0..n) (data rows,
  // n <= kPlainGroup); then, in their order, AppendPlain(i, line) appends
  // the result line of lines[i] (without a line end) and returns true, or
  // returns false, appending nothing, for a line that is to go through
  // ConvertLine: one that holds no such point, fails or warns.
  static constexpr int kPlainGroup = 32;
  bool Plain() const { return plain_; }
  void ConvertPlain(const std::string_view* lines, int n);
  bool AppendPlain(int i, std::string& line);

 private:
  void Convert(const std::string_view* f, std::size_t count, std::string& line,
               geodesy::Transforms& transforms, Outcome& outcome);
  // One try at the record with the number texts f: true when it converted;
  // else outcome says why and line is as it was.
  bool TryConvert(const std::string_view* f, std::size_t count, std::string& line,
                 geodesy::Transforms& transforms, Outcome& outcome);
  // The fields with the numbers of the last try's columns that are written
  // in digit groups ungrouped, or nullptr when there are none.
  const std::string_view* Ungrouped(const std::string_view* f, std::size_t count);
  bool Forward(const std::string_view* f, std::size_t count, std::string& line,
               geodesy::Transforms& transforms, Outcome& outcome);
  bool Inverse(const std::string_view* f, std::size_t count, std::string& line,
               geodesy::Transforms& transforms, Outcome& outcome);
  bool Sheets(const std::string_view* f, std::size_t count, std::string& line,
              geodesy::Transforms& transforms, Outcome& outcome);
  // A sheet's frame: its corners as latitude, longitude and X, Y.
  bool Frame(std::string_view name, std::string& line, geodesy::Transforms& transforms,
             Outcome& outcome);
  // The angles of a forward or sheet record, and the texts they echo.
  void ReadAngles(const std::string_view* f, const Columns& c, geodesy::AngleTexts* latitude,
                  geodesy::AngleTexts* longitude, gk::EchoedAngle* echo);
  // The columns of the window's eight forward fields, in its order.
  static Columns WindowFields() {
    Columns c;
    c.latd = 1, c.latm = 2, c.lats = 3, c.lond = 4, c.lonm = 5, c.lons = 6, c.cm = 7, c.zone = 8;
    return c;
  }
  // The record as read, for the writer.
  Converted Record(const std::string_view* f, std::size_t count) const {
    Converted r;
    SetLine(r, f, count);
    return r;
  }
  // The record's line: its fields, its text and its number.
  void SetLine(Converted& r, const std::string_view* f, std::size_t count) const {
    r.fields = f;
    r.count = count;
    r.text = line_text_;
    r.line_number = line_number_;
  }
  // Where the record being converted has an input: the text it was read from.
  std::string_view TextOf(geodesy::Input input, const std::string_view* f) const;
  // A point's failure without an exception (the common ones: a text that is
  // no number, a range check, a count of fields): Forward, Inverse and
  // Sheets return Refuse(...), and TryConvert reports it as it reports a
  // PointError thrown.
  bool Refuse(geodesy::PointError failure);
  void Failed(const geodesy::PointError& failure, const std::string_view* f, Outcome& outcome);
  geodesy::PointError failure_{geodesy::Input::None, ""};
  bool failed_ = false;

  const Layout& layout_;
  std::unique_ptr<Writer> writer_;
  // A line that is not UTF-8: its error, and the row a table keeps for it.
  void RejectNonUtf8(std::string_view text, std::size_t bad, Row row, std::string& line,
                     Outcome& outcome);
  bool check_utf8_ = false, from_utf16_ = false;
  std::string sanitized_;
  const std::string_view* typed_ = nullptr;  // the record's fields as typed, echoed
  geodesy::Input outcome_input_ = geodesy::Input::None;  // what the last try failed on
  std::vector<std::string_view> ungrouped_fields_;
  std::string ungrouped_texts_[12];
  int needed_;  // the highest column that --columns names
  std::unique_ptr<DelimitedSplitter> splitter_;
  std::vector<std::string_view> fields_;
  AngleParts latitude_, longitude_;
  Columns current_;  // the columns of the record being converted
  geodesy::ForwardPoint forward_point_;
  gk::EchoedAngle echo_[2];
  geodesy::ForwardResult forward_;
  geodesy::InverseResult inverse_;
  FrameResult frame_;
  geodesy::FrameCorners frame_corners_;
  std::string frame_name_;  // of the sheet that a point's record draws
  const std::string* header_ = nullptr;  // the header row the writer has
  long long line_number_ = 1;
  std::string_view line_text_;  // the line being converted, "" for fields

  // The group of ConvertPlain.
  struct PlainLine {
    std::string_view text;
    std::vector<std::string_view> fields;
    int point = -1;  // its index among the points converted, -1 for none
    bool six = false;
    gk::EchoedAngle angles[2];  // forward: latitude and longitude as typed
    std::string_view x, y;      // inverse
  };
  bool SplitPlain(int i);
  bool ReadPlainForward(PlainLine& line, gk::ForwardValues& values) const;
  bool ReadPlainInverse(PlainLine& line, gk::InverseValues& values) const;
  bool plain_ = false;
  bool plain_three_ = false;  // inverse: the 3-degree zone about --zone3
  // The delimiter is the decimal separator too (-t , -d ,, a spreadsheet's
  // export in a Russian locale): a number with a decimal comma is in quotes,
  // and a record of another field count than its header's holds one that
  // is not, split in two.
  bool counted_ = false;
  std::size_t header_fields_ = 0;
  PlainLine plain_lines_[kPlainGroup];
  gk::ForwardValues plain_forward_values_[kPlainGroup];
  gk::ForwardNumbers plain_forward_[kPlainGroup];
  gk::InverseValues plain_inverse_values_[kPlainGroup];
  gk::InverseNumbers plain_inverse_[kPlainGroup];
  geodesy::ForwardResult plain_forward_result_;
  geodesy::InverseResult plain_inverse_result_;
  Converted plain_record_;  // of AppendPlain
};

}  // namespace records
