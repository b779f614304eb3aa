#include "local.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "conversion.hpp"
#include "converter.hpp"
#include "encoding.hpp"
#include "fields.hpp"
#include "lines.hpp"
#include "numtext.hpp"
#include "output.hpp"
#include "point.hpp"
#include "steps.hpp"

namespace gkconv {

namespace {

using gk::Extended;

// The whole of a file, or of standard input for "" and "-".
std::string ReadAll(const std::string& path, std::size_t limit) {
  const bool stdin_ = path.empty() || path == "-";
  const int fd = stdin_ ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw gk::Exception("cannot open '" + path + "': " + std::strerror(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      if (!stdin_) close(fd);
      throw gk::Exception("cannot read '" + (stdin_ ? std::string("standard input") : path) +
                          "': " + std::strerror(e));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > limit) {
      if (!stdin_) close(fd);
      throw gk::Exception("'" + path + "' is larger than " + std::to_string(limit >> 20) + " MiB");
    }
  }
  if (!stdin_) close(fd);
  return text;
}

// The lines of a text, without their line ends: LF, CR LF or CR alone.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

// A number as the batch reads one: plain, or in digit groups ("6 186 634,67"
// between delimiters).
Extended NumberOf(std::string_view text, const std::string& what, bool delimited) {
  Extended v;
  std::string ungrouped;
  if ((gk::TryParseNumber(text, gk::DecimalSeparator, v) ||
       (records::UngroupDigits(text, delimited, ungrouped) &&
        gk::TryParseNumber(ungrouped, gk::DecimalSeparator, v))) &&
      std::isfinite(v))
    return v;
  const std::string hint = records::SeparatorHint(text, true);
  throw gk::Exception(what + " '" + std::string(text) + "' is not a number" +
                      (hint.empty() ? "" : "." + hint));
}

// The lines of a table input: each record's fields, with its number; the
// lines that hold none (header rows, empty lines, comments) as they are,
// for a table that keeps every row in its place.
struct Row {
  int line;
  std::vector<std::string> fields;  // UTF-8
  bool record = true;
  bool header = false;  // the last header row
  std::string text;     // a line that is no record
  std::string error;    // why the record cannot be read as it stands
};

std::vector<Row> ReadRows(const TableInput& in) {
  std::vector<Row> rows;
  if (!in.batch) {
    rows.push_back({0, in.values, true, false, {}, {}});
    return rows;
  }
  // The encoding as the batch finds it: a byte order mark, UTF-8, else
  // Windows-1251; all of it UTF-8 from here.
  const std::string raw = ReadAll(in.file, std::size_t(1) << 30);
  bool guessed = false;
  records::Encoding encoding = records::DetectEncoding(raw, true, guessed);
  if (in.encoding == records::Encoding::Utf16Le && encoding == records::Encoding::Utf16Be)
    ;  // --encoding utf-16 with the big-endian mark
  else if (in.encoding != records::Encoding::Auto)
    encoding = in.encoding;
  std::string text;
  records::InputDecoder(encoding).Decode(raw, text);
  std::string_view body = text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  records::DelimitedSplitter splitter(in.delimiter ? in.delimiter : ',');
  std::vector<std::string_view> fields;
  int number = 0;
  // -t , -d ,: a record of another field count than the header's holds a
  // number with an unquoted decimal comma.
  const bool counted = in.delimiter && in.delimiter == gk::DecimalSeparator;
  std::size_t header_fields = 0;
  for (const std::string_view line : Lines(body)) {
    ++number;
    const std::size_t first = line.find_first_not_of(" \t");
    if (number <= in.skip || first == std::string::npos ||
        (!in.delimiter && line[first] == '#')) {
      Row passed{number, {}, false, number == in.skip, std::string(line), {}};
      if (passed.header && counted && splitter.Split(line, fields).empty())
        header_fields = fields.size();
      if (records::FirstNonUtf8(line) != std::string_view::npos) {
        passed.text.clear();  // a byte of no letter: the line as Windows-1251 would be
        records::AppendAsUtf8(passed.text, line);
      }
      rows.push_back(std::move(passed));
      continue;
    }
    if (const std::size_t bad = records::FirstNonUtf8(line); bad != std::string_view::npos)
      throw gk::Exception("line " + std::to_string(number) + ": byte " + std::to_string(bad + 1) +
                          " is no " + records::EncodingName(encoding) +
                          " text");
    if (in.delimiter) {
      if (std::string e = splitter.Split(line, fields); !e.empty())
        throw gk::Exception("line " + std::to_string(number) + ": " + e);
    } else {
      records::SplitBlanks(line, fields);
    }
    rows.push_back({number, std::vector<std::string>(fields.begin(), fields.end()), true, false,
                    {}, {}});
    if (counted && header_fields && fields.size() != header_fields)
      rows.back().error = records::UnquotedDecimalComma(fields.size(), header_fields);
  }
  return rows;
}

std::string Where(const Row& row) {
  return row.line ? "line " + std::to_string(row.line) + ": " : std::string();
}

const std::string& Field(const Row& row, int column, const char* name) {
  if (column < 1 || static_cast<std::size_t>(column) > row.fields.size())
    throw gk::Exception("the record has " + std::to_string(row.fields.size()) +
                        " fields, and " + name + " is column " + std::to_string(column));
  return row.fields[column - 1];
}

// An SK-42 point to the plane system: X and Y as the classic forward
// conversion gives them (then the keys').
void ToPlane(const PlaneSystemArg& to, Extended B, Extended L, gk::ForwardNumbers& r,
             bool& six) {
  six = to.kind == PlaneSystemArg::Kind::Zone;
  const Extended L0 = six ? Extended(6 * to.zone - 3)
                          : to.kind == PlaneSystemArg::Kind::Cm ? to.cm_value
                                                                 : to.keys->central_meridian;
  // The longitude on the meridian's side of the globe: from zone 1 to zone
  // 60 across Greenwich, from 30 to 31 across 180.
  L = L + geodesy::TurnToMeridian(L, L0);
  r = gk::ForwardFromValues({B, 0, 0, L, 0, 0, L0, six});
  if (to.kind == PlaneSystemArg::Kind::Keys) {
    Extended x, y;
    to.keys->ToLocal(r.X, r.Y, x, y);
    r.X = x;
    r.Y = y;
  }
}

}  // namespace

std::shared_ptr<const geodesy::Keys> LoadKeys(const std::string& path) {
  const std::string bytes = ReadAll(path, 1 << 20);
  std::string text;
  records::AppendAsUtf8(text, bytes);
  try {
    return std::make_shared<geodesy::Keys>(geodesy::ReadKeys(text, path));
  } catch (const geodesy::KeysError& e) {
    throw gk::Exception(path + (e.line() ? ":" + std::to_string(e.line()) : "") + ": " +
                        e.message());
  }
}

PlaneSystemArg ReadPlaneSystem(const std::string& text) {
  PlaneSystemArg s;
  s.text = text;
  if (text.starts_with("zone:")) {
    long long zone = 0;
    if (!gk::ReadWholeNumber(std::string_view(text).substr(5), 60, zone) || zone < 1)
      throw gk::Exception("'" + text + "': a 6-degree zone is zone:1 to zone:60");
    s.kind = PlaneSystemArg::Kind::Zone;
    s.zone = static_cast<int>(zone);
  } else if (text.starts_with("cm:")) {
    s.kind = PlaneSystemArg::Kind::Cm;
    s.cm = text.substr(3);
    s.cm_value = NumberOf(s.cm, "the central meridian", false);
    try {
      geodesy::ZoneMeridian(s.cm_value, false);
    } catch (const gk::Exception& e) {
      throw gk::Exception("'" + text + "': " + e.message());
    }
  } else {
    s.kind = PlaneSystemArg::Kind::Keys;
    s.keys = LoadKeys(text);
  }
  return s;
}

std::string ReadNamedColumns(const std::string& list, const std::vector<std::string>& names,
                             std::vector<int*> columns) {
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    const std::string entry = list.substr(at, end - at);
    at = end + 1;
    const std::size_t eq = entry.find('=');
    std::size_t k = 0;
    while (k < names.size() && (eq == std::string::npos || entry.substr(0, eq) != names[k])) ++k;
    long long n = 0;
    if (k == names.size()) {
      std::string known;
      for (const std::string& name : names) known += (known.empty() ? "" : ", ") + name + "=N";
      return "--columns: '" + entry + "' is none of " + known;
    }
    if (!gk::ReadWholeNumber(std::string_view(entry).substr(eq + 1), 9999, n) || n < 1)
      return "--columns: '" + entry + "' needs a column number from 1";
    *columns[k] = static_cast<int>(n);
  }
  return "";
}

int RunRezone(const RezoneOptions& o) {
  const std::vector<Row> rows = ReadRows(o.input);
  std::string out, err;
  int status = 0;
  const bool delimited = o.input.delimiter != 0;
  // A table keeps every row in its place: the header row with the names of
  // the results, the lines of no record as they are, a failed row with
  // empty results.
  const std::string d(1, delimited ? o.input.delimiter : ' ');
  const auto as_read = [&](const Row& row) {
    std::string line;
    for (const std::string& f : row.fields) {
      records::AppendField(line, f, o.input.delimiter);
      line += d;
    }
    return line;
  };
  for (const Row& row : rows) {
    if (!row.record) {
      if (o.table) {
        out += row.text;
        if (row.header) {
          out += d;
          records::AppendField(out, "X " + o.to.text, o.input.delimiter);
          out += d;
          records::AppendField(out, "Y " + o.to.text, o.input.delimiter);
        }
        out += '\n';
      }
      continue;
    }
    try {
      if (!row.error.empty()) throw gk::Exception(row.error);
      int xc = o.x, yc = o.y;
      if (!xc) {
        const std::size_t n = row.fields.size();
        if (o.id || n == 3) {
          xc = 2;
          yc = 3;
        } else if (n == 2) {
          xc = 1;
          yc = 2;
        } else {
          throw gk::Exception("wrong number of fields: " + std::to_string(n) +
                              " (expected X Y or ID X Y)");
        }
      }
      const std::string& xt = Field(row, xc, "X");
      const std::string& yt = Field(row, yc, "Y");
      // From the plane to SK-42 latitude and longitude: the classic inverse.
      Extended X = NumberOf(xt, "X", delimited), Y = NumberOf(yt, "Y", delimited);
      gk::InverseValues in{X, Y, true, 0};
      switch (o.from.kind) {
        case PlaneSystemArg::Kind::Zone: {
          // The zone digits as the inverse conversion reads them.
          const Extended zone = gk::SplitZone<Extended>(Y, false, 0).Zone;
          if (zone != o.from.zone)
            throw gk::Exception("Y " + yt + " has the zone digits " + gk::FormatGeneral(zone) +
                                ", not those of " + o.from.text);
          in.ThreeDegreeZone = false;
          break;
        }
        case PlaneSystemArg::Kind::Cm:
          in.CentralMeridian = o.from.cm_value;
          break;
        case PlaneSystemArg::Kind::Keys:
          o.from.keys->FromLocal(X, Y, in.X, in.Y);
          in.CentralMeridian = o.from.keys->central_meridian;
          break;
      }
      const gk::InverseNumbers b = gk::InverseFromValues(in);
      if (!std::isfinite(b.Latitude) || !std::isfinite(b.Longitude))
        throw gk::Exception("the point has no latitude and longitude");
      if (o.range_checks) {
        if (!(std::fabs(b.Latitude) <= 90))
          throw gk::Exception("X " + xt + " is no northing of " + o.from.text);
        if (!(std::fabs(b.Longitude - b.CentralMeridian) <= 90))
          throw gk::Exception("Y " + yt + " is no easting of " + o.from.text);
      }
      gk::ForwardNumbers r;
      bool six;
      ToPlane(o.to, b.Latitude, b.Longitude, r, six);
      if (!std::isfinite(r.X) || !std::isfinite(r.Y))
        throw gk::Exception("the point has no X and Y in " + o.to.text);
      // Y as the inverse reads it back: the zone digits in front, no blank.
      const Extended offset = std::fabs(r.LongitudeOffset) / 3600;
      if (offset > 4.5L) {
        char degrees[32];
        std::snprintf(degrees, sizeof degrees, "%.1Lf", offset);
        err += ErrorLine(Where(row), std::string("warning: the point is ") + degrees +
                                         " degrees from the central meridian of " + o.to.text +
                                         ", where the classic series is off by more than a few "
                                         "millimetres");
      }
      std::string line;
      if (o.table) {
        line = as_read(row);
        gk::AppendX(line, r.X);
        line += d;
      } else {
        line = xt + "  " + yt + "  ";
        gk::AppendX(line, r.X);
        line += "  ";
      }
      gk::AppendY(line, six ? r.Zone * 1000000 + r.Y : r.Y);
      out += line + "\n";
    } catch (const gk::Exception& e) {
      status = 1;
      err += ErrorLine(Where(row), e.message());
      if (o.table) out += as_read(row) + d + "\n";
    }
  }
  WriteAll(STDOUT_FILENO, out);
  WriteAll(STDERR_FILENO, err);
  return status;
}

namespace {

// Metres as millimetres with one decimal; a value that rounds to 0 is "0.0".
std::string Millimetres(Extended metres) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1Lf", metres * 1000);
  return std::string_view(text) == "-0.0" ? "0.0" : text;
}

}  // namespace

int RunFit(const FitOptions& o) {
  const std::vector<Row> rows = ReadRows(o.input);
  std::vector<geodesy::CommonPoint> points;
  std::string err;
  int status = 0;
  for (const Row& row : rows) {
    if (!row.record) continue;
    try {
      if (!row.error.empty()) throw gk::Exception(row.error);
      int c[5] = {o.id, o.X, o.Y, o.x, o.y};
      if (!o.X) {
        const std::size_t n = row.fields.size();
        if (n == 5) {
          const int d[5] = {1, 2, 3, 4, 5};
          std::copy(d, d + 5, c);
        } else if (n == 4) {
          const int d[5] = {0, 1, 2, 3, 4};
          std::copy(d, d + 5, c);
        } else {
          throw gk::Exception("wrong number of fields: " + std::to_string(n) +
                              " (expected ID X Y x y, or X Y x y; or say --columns)");
        }
      }
      geodesy::CommonPoint p;
      p.id = c[0] ? Field(row, c[0], "id") : std::to_string(points.size() + 1);
      p.X = NumberOf(Field(row, c[1], "X"), "X", o.input.delimiter != 0);
      p.Y = NumberOf(Field(row, c[2], "Y"), "Y", o.input.delimiter != 0);
      p.x = NumberOf(Field(row, c[3], "x"), "x", o.input.delimiter != 0);
      p.y = NumberOf(Field(row, c[4], "y"), "y", o.input.delimiter != 0);
      points.push_back(std::move(p));
    } catch (const gk::Exception& e) {
      status = 1;
      err += ErrorLine(Where(row), e.message());
    }
  }
  if (status) {
    WriteAll(STDERR_FILENO, err + ErrorLine("", "no keys: the common points above failed"));
    return 1;
  }
  std::vector<std::size_t> left_out;
  geodesy::FitResult fit;
  try {
    fit = geodesy::FitWithOutliers(points, o.model, o.tolerance, o.drop_outliers, left_out);
  } catch (const gk::Exception& e) {
    WriteAll(STDERR_FILENO, ErrorLine("", "no keys: " + e.message()));
    return 1;
  }
  std::string dropped;
  for (const std::size_t i : left_out) dropped += (dropped.empty() ? "" : ", ") + points[i].id;
  geodesy::Keys& k = fit.keys;
  std::string keys;
  if (!o.cm.empty()) {
    k.central_meridian_text = o.cm;
    keys = geodesy::KeysText(k);
  } else {
    keys = geodesy::KeysText(k);
    keys.insert(keys.find('\n') + 1,
                "# cm = ?   the central meridian of the zone of X, Y (say --cm CM)\n");
  }
  // The report: a line a point, then the RMS.
  std::string report = "id  dx_mm  dy_mm  d_mm\n";
  char text[256];
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& r = fit.residuals[i];
    report += points[i].id + "  " + Millimetres(r.dx) + "  " + Millimetres(r.dy) + "  " +
              Millimetres(r.d) + (r.outlier ? "  outlier" : "") + (r.used ? "" : "  dropped") +
              "\n";
  }
  std::size_t used = 0;
  for (const auto& r : fit.residuals) used += r.used;
  std::snprintf(text, sizeof text, "RMS %.1Lf mm over %zu points (%s, %s)\n", fit.rms * 1000,
                used, o.model == geodesy::FitModel::Similarity ? "similarity" : "affine",
                k.affine ? "6 parameters" : "4 parameters");
  report += text;
  if (!dropped.empty())
    report += "dropped as outliers, one at a time, the largest first, and fitted again: " +
              dropped + "\n";
  if (fit.redundancy == 0)
    report += std::to_string(used) + " points fix the " + (k.affine ? "6" : "4") +
              " parameters exactly: nothing was checked (the residuals are 0 by construction)\n";
  if (const std::string problem = geodesy::FitProblem(fit, o.tolerance); !problem.empty()) {
    WriteAll(STDERR_FILENO, report + ErrorLine("", "no keys: " + problem));
    return 1;
  }
  if (o.cm.empty()) report += "the keys lack cm: add it, or say --cm CM\n";
  WriteAll(STDOUT_FILENO, keys);
  WriteAll(STDERR_FILENO, report);
  return 0;
}

}  // namespace gkconv
