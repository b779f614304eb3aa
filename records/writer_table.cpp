// The table format: each record as read (its fields joined by the output
// delimiter, or its line as it is), then the result columns: X and Y, B
// and L, or the sheet names. Every input row is an output row: a failed
// record gets empty result columns, a comment or header row stays as it is,
// and the last header row gets the names of the result columns.

#include <algorithm>

#include "elementary.hpp"
#include "fields.hpp"
#include "lines.hpp"
#include "numtext.hpp"
#include "writer.hpp"

namespace records {

namespace {

// A 6-degree Y as one number with the zone digits in front, as inverse
// reads it: 7400540.144. The digits of Y as the line writes them, six before
// the separator (a Y in the first 100 km east of the false origin gets zeros
// in front: "4 63457.841" is 4063457.841). A Y that no such number holds
// (negative, or a million and more: far outside its zone), and a zone that
// is no whole number (only without range checks), stay apart: "4 -11388.934".
// Into out (room for 2 kMaxNumberText); returns the end.
char* WriteZoneAndY(char* out, const gk::ForwardNumbers& n) {
  char y[gk::kMaxNumberText];
  const std::string_view y_text(y, static_cast<std::size_t>(gk::WriteY(y, n.Y) - y));
  const std::size_t digits = std::min(y_text.find(gk::DecimalSeparator), y_text.size());
  char* p = gk::FormatGeneralTo(out, n.Zone, gk::DecimalSeparator);
  if (gk::IntegerPart(n.Zone) != n.Zone || y_text.empty() || y_text[0] == '-' || digits > 6)
    *p++ = ' ';
  else
    p = std::fill_n(p, 6 - digits, '0');
  return std::copy(y_text.begin(), y_text.end(), p);
}

// Whether a number as the records write it may hold the character c: a
// digit, a sign, the blank between an angle's parts or a zone and Y, the
// decimal separator, a letter of "E", "INF" or "NAN".
bool NumbersMayHold(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == ' ' || c == gk::DecimalSeparator ||
         c == 'E' || c == 'I' || c == 'N' || c == 'F' || c == 'A';
}


class TableWriter final : public Writer {
 public:
  TableWriter(const Layout& layout, bool cp1251)
      : layout_(layout), d_(layout.FieldDelimiter()), quoting_(layout.QuotingDelimiter()),
        lines_(cp1251) {}

  bool Record(const Converted& r, std::string& line) override {
    if (r.frame) {  // a frame is its lines, in every format
      AppendFrameLines(line, *r.frame);
      return true;
    }
    AppendRecord(line, r);
    if (r.forward) {
      const geodesy::ForwardResult& f = *r.forward;
      if (!f.has_line) {
        line.append(2, d_);
        return true;
      }
      // The delimiter, X, the delimiter and Y on the stack, appended once
      // (X and Y each quoted apart when the delimiter may be in them).
      char text[4 * gk::kMaxNumberText];
      text[0] = d_;
      char* const x = text + 1;
      char* const x_end = gk::WriteX(x, f.numbers.X);
      char* y = x_end;
      *y++ = d_;
      char* const end = f.six_degree_zone ? WriteZoneAndY(y, f.numbers) : gk::WriteY(y, f.numbers.Y);
      if (!NumbersMayHold(quoting_)) {
        line.append(text, static_cast<std::size_t>(end - text));
        return true;
      }
      line += d_;
      std::size_t at = line.size();
      line.append(x, static_cast<std::size_t>(x_end - x));
      QuoteIfNeeded(line, at);
      line += d_;
      at = line.size();
      line.append(y, static_cast<std::size_t>(end - y));
      QuoteIfNeeded(line, at);
    } else if (r.inverse) {
      for (int k = 0; k < 2; ++k) {
        line += d_;
        const std::size_t at = line.size();
        if (k == 0)
          gk::AppendLatitude(line, r.inverse->numbers, r.form);
        else
          gk::AppendLongitude(line, r.inverse->numbers, r.form);
        QuoteIfNeeded(line, at);
      }
    } else if (r.sheets) {
      // As many columns as the header names, the polar sheets' too.
      std::size_t k = 0;
      for (const geodesy::Sheet& sheet : *r.sheets) {
        line += d_;
        AppendField(line, sheet.name, quoting_);
        ++k;
      }
      for (; k < ResultColumns(); ++k) line += d_;
    }
    return true;
  }

  bool Failed(const Converted& r, bool quoting_failed, std::string& line) const override {
    if (quoting_failed)
      line += r.text;
    else
      AppendRecord(line, r);
    line.append(ResultColumns(), d_);
    return true;
  }

  bool Passed(std::string_view text, Row row, std::string& line) const override {
    line += text;
    if (row == Row::LastHeader) {
      if (layout_.direction == Direction::Sheet) {
        for (const int scale : geodesy::kSheetScales)
          if (layout_.sheet_scale == 0 || layout_.sheet_scale == scale)
            line.append(1, d_).append("1:").append(std::to_string(scale));
      } else {
        const bool forward = layout_.direction == Direction::Forward;
        line.append(1, d_).append(forward ? "X" : "B").append(1, d_).append(forward ? "Y" : "L");
      }
    }
    return true;
  }

  const LineEncoder* Lines() const override { return &lines_; }

 private:
  // The result columns of a row: X and Y, B and L, or a sheet a scale.
  std::size_t ResultColumns() const {
    if (layout_.direction != Direction::Sheet) return 2;
    return layout_.sheet_scale ? 1 : std::size(geodesy::kSheetScales);
  }

  void AppendRecord(std::string& line, const Converted& r) const {
    const std::string_view* f = r.fields;
    const std::size_t count = r.count;
    // The common case: the line as read is its fields joined by the output
    // delimiter (none trimmed, none to quote), and goes out as it is.
    const std::string_view text = r.text;
    bool as_read = count > 0 && f[0].data() == text.data() &&
                   f[count - 1].data() + f[count - 1].size() == text.data() + text.size() &&
                   (quoting_ == 0 || !HoldsEither(text, '"', '\r'));
    for (std::size_t i = 1; as_read && i < count; ++i)
      as_read = f[i].data() == f[i - 1].data() + f[i - 1].size() + 1 && f[i].data()[-1] == d_;
    if (as_read) {
      line += text;
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (i) line += d_;
      AppendField(line, f[i], quoting_);
    }
  }

  // Quotes the number appended at `at` if the output delimiter is in it.
  void QuoteIfNeeded(std::string& line, std::size_t at) const {
    // A number holds no quote, line break or blank at its ends; only a
    // delimiter that is one of its own characters may be in it.
    const char q = quoting_;
    if (!NumbersMayHold(q) || line.find(q, at) == std::string::npos) return;
    const std::string text = line.substr(at);
    line.resize(at);
    AppendField(line, text, quoting_);
  }

  const Layout& layout_;
  const char d_, quoting_;
  const LineEncoder lines_;
};

}  // namespace

extern const Format kTableFormat = {
    "table", "", false, true, false, false, false,
    [](const Layout& layout, bool cp1251) -> std::unique_ptr<Writer> {
      return std::make_unique<TableWriter>(layout, cp1251);
    }};

}  // namespace records
