#include "sheets.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "numtext.hpp"
#include "point_error.hpp"

namespace geodesy {

namespace {

constexpr long long kDegree = 7200;  // half arc seconds

const char* const kUpper[] = {"А", "Б", "В", "Г"};
const char* const kLower[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и"};

// The levels of the series below the 1:1,000,000 sheet: each divides the
// sheet of its parent level in rows x cols, numbered row by row from the
// north-west, and names its sheets by the parent's name and a label.
enum class Label {
  Upper,    // А Б В Г
  Lower,    // а б в г ... и
  Roman,    // I to XXXVI
  Number,   // 1 to rows x cols (a name may write 037 for 37)
  Digit,    // 1 to 4, as written
  Parens,   // (1) to (256)
  InParens  // within the parent's parentheses: (256-и)
};

struct Level {
  int scale;
  int parent;  // the index of the level divided; -1: the 1:1,000,000 sheet
  int rows, cols;
  Label label;
};

constexpr Level kLevels[] = {
    {500000, -1, 2, 2, Label::Upper},  {200000, -1, 6, 6, Label::Roman},
    {100000, -1, 12, 12, Label::Number}, {50000, 2, 2, 2, Label::Upper},
    {25000, 3, 2, 2, Label::Lower},    {10000, 4, 2, 2, Label::Digit},
    {5000, 2, 16, 16, Label::Parens},  {2000, 6, 3, 3, Label::InParens},
};
constexpr int kLevelCount = static_cast<int>(std::size(kLevels));
static_assert(std::size(kSheetScales) == std::size(kLevels) + 1);
constexpr bool InScaleOrder() {
  for (int i = 0; i < kLevelCount; ++i)
    if (kLevels[i].scale != kSheetScales[i + 1] || kLevels[i].parent >= i) return false;
  return true;
}
static_assert(InScaleOrder(), "each level after the one it divides, in the order of the scales");

// What a name may have after a sheet of the level (-1: the 1:1,000,000),
// as an error says it; nullptr where nothing may follow.
const char* Expected(int level) {
  switch (level) {
    case -1: return "none of А Б В Г (1:500,000), I to XXXVI (1:200,000) or 1 to 144 (1:100,000)";
    case 2: return "neither a 1:50,000 sheet (А Б В Г) nor a 1:5,000 one ((1) to (256))";
    case 3: return "not a 1:25,000 sheet (а б в г)";
    case 4: return "not a 1:10,000 sheet (1 2 3 4)";
    default: return nullptr;
  }
}

std::string Roman(int n) {
  static const char* const kTens[] = {"", "X", "XX", "XXX"};
  static const char* const kOnes[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  return std::string(kTens[n / 10]) + kOnes[n % 10];
}

// Appends the label of cell k (from 0) of a level.
void AppendLabel(std::string& out, Label label, int k) {
  switch (label) {
    case Label::Upper: out += kUpper[k]; return;
    case Label::Lower:
    case Label::InParens: out += kLower[k]; return;
    case Label::Roman: out += Roman(k + 1); return;
    case Label::Number:
    case Label::Digit:
    case Label::Parens: out += std::to_string(k + 1); return;
  }
}

std::string LabelOf(Label label, int k) {
  std::string text;
  AppendLabel(text, label, k);
  return text;
}

// The name of cell k of a level within the sheet named parent.
std::string NameOf(const std::string& parent, const Level& level, int k) {
  std::string name;
  name.reserve(parent.size() + 8);
  if (level.label == Label::InParens) {  // (256) -> (256-и)
    name.append(parent, 0, parent.size() - 1).append("-");
    AppendLabel(name, level.label, k);
    name += ')';
    return name;
  }
  name.append(parent).append(level.label == Label::Parens ? "-(" : "-");
  AppendLabel(name, level.label, k);
  if (level.label == Label::Parens) name += ')';
  return name;
}

// A whole number from 1 to max, of at most three digits, or -1.
int Number(std::string_view piece, int max) {
  long long n = 0;
  if (piece.size() > 3 || !gk::ReadWholeNumber(piece, max, n) || n < 1) return -1;
  return static_cast<int>(n);
}

// The cell (from 0) that piece labels in a level, or -1.
int CellOf(std::string_view piece, const Level& level) {
  const int cells = level.rows * level.cols;
  if (level.label == Label::Number || level.label == Label::Parens) {
    const int n = Number(piece, cells);
    return n < 0 ? -1 : n - 1;
  }
  for (int k = 0; k < cells; ++k)
    if (piece == LabelOf(level.label, k)) return k;
  return -1;
}

// How many sheets side by side are published as one, by scale and by the
// row of the 1:1,000,000 sheet. North of 60 degrees the maps of every scale
// are published in pairs along the parallel, north of 76 in fours (threes
// at 1:200,000, whose six columns they divide): so the textbooks of
// topography say. A group stays within the sheet it divides: 1:500,000 and
// the scales from 1:50,000 to 1:10,000 have two columns in theirs, and
// their fours north of 76 would reach across it, a naming no source gives:
// there they stay one by one. The plans (1:5,000, 1:2,000) are not maps.
int PublishedSideBySide(int scale, int row) {
  const bool pairs = scale == 500000 || scale == 50000 || scale == 25000 || scale == 10000;
  if (scale != 1000000 && scale != 200000 && scale != 100000 && !pairs) return 1;
  if (row >= 15 && row <= 18) return 2;
  if (row >= 19 && row <= 21 && !pairs) return scale == 200000 ? 3 : 4;
  return 1;
}

// The published name of cell k (from 0) of a row of cols sheets of the
// scale, labelled as `label`, below `parent` (the row letter of the
// 1:1,000,000 sheets, or the 1:1,000,000 sheet of the others); "" where
// the sheets are published one by one.
std::string PublishedName(const std::string& parent, int scale, Label label, int cols, int row,
                          int k) {
  const int n = PublishedSideBySide(scale, row);
  if (n == 1) return "";
  const int first = k - k % cols % n;
  std::string name = parent + "-";
  for (int j = 0; j < n; ++j) {
    if (j) name += ',';
    AppendLabel(name, label, first + j);
  }
  return name;
}

// The cell, numbered from 0 row by row from the north-west, of a point at
// (b, l) within a frame of rows x cols cells of height h and width w.
int Cell(long long b, long long l, int rows, int cols, long long h, long long w) {
  const int from_south = static_cast<int>(b / h), from_west = static_cast<int>(l / w);
  return (rows - 1 - from_south) * cols + from_west;
}

}  // namespace

std::vector<Sheet> SheetsOf(long long lat, long long lon, int scale) {
  if (lat < 0) throw PointError(Input::Latitude, "the sheets of this series are in the northern hemisphere: the latitude is south of the equator");
  if (lat > 90 * kDegree) throw PointError(Input::Latitude, "the latitude is beyond 90 degrees");
  if (lon < 0 || lon > 360 * kDegree)
    throw PointError(Input::Longitude, "the longitude is outside -180 to 180 degrees");
  // 90° and 180° close the last sheets.
  if (lat == 90 * kDegree) --lat;
  if (lon == 360 * kDegree) --lon;
  std::vector<Sheet> sheets;
  sheets.reserve(scale ? 1 : std::size(kSheetScales));
  const bool polar = lat >= 88 * kDegree;
  const int row = polar ? 22 : static_cast<int>(lat / (4 * kDegree));
  const int column = static_cast<int>(lon / (6 * kDegree)) + 1;
  const std::string letter(1, polar ? 'Z' : static_cast<char>('A' + row));
  const std::string million = letter + "-" + std::to_string(column);
  if (scale == 0 || scale == 1000000)
    sheets.push_back({1000000, million,
                      PublishedName(letter, 1000000, Label::Number, 60, row, column - 1)});
  if (polar) {
    if (scale != 0 && scale != 1000000)
      throw PointError(Input::Latitude,
                       "the polar sheets Z (88 to 90 degrees) are not divided in this series");
    return sheets;
  }
  // Each level's sheet: its name, and the point's place in it (from its
  // south-west corner) and its size.
  struct Place {
    std::string name, published;
    long long b, l, height, width;
  };
  Place places[kLevelCount];
  const Place top{million, "", lat - row * 4 * kDegree, lon - (column - 1) * 6 * kDegree,
                  4 * kDegree, 6 * kDegree};
  for (int i = 0; i < kLevelCount; ++i) {
    const Level& level = kLevels[i];
    const Place& parent = level.parent < 0 ? top : places[level.parent];
    const long long h = parent.height / level.rows, w = parent.width / level.cols;
    const int k = Cell(parent.b, parent.l, level.rows, level.cols, h, w);
    std::string published =
        level.label == Label::Parens || level.label == Label::InParens
            ? ""
            : PublishedName(parent.name, level.scale, level.label, level.cols, row, k);
    places[i] = {NameOf(parent.name, level, k), std::move(published), parent.b % h,
                 parent.l % w, h, w};
  }
  // The levels are in the order of the scales, largest first.
  for (int i = 0; i < kLevelCount; ++i)
    if (scale == 0 || scale == kLevels[i].scale)
      sheets.push_back(
          {kLevels[i].scale, std::move(places[i].name), std::move(places[i].published)});
  return sheets;
}

namespace {

[[noreturn]] void BadName(const std::string& name, const std::string& why) {
  throw PointError(Input::None, "'" + name + "' is not a sheet of the series: " + why);
}

}  // namespace

void SheetSize(int scale, long long& height, long long& width) {
  height = 4 * kDegree;
  width = 6 * kDegree;
  long long heights[kLevelCount], widths[kLevelCount];
  for (int i = 0; i < kLevelCount; ++i) {
    const Level& level = kLevels[i];
    const long long h = level.parent < 0 ? 4 * kDegree : heights[level.parent];
    const long long w = level.parent < 0 ? 6 * kDegree : widths[level.parent];
    heights[i] = h / level.rows;
    widths[i] = w / level.cols;
    if (level.scale == scale) {
      height = heights[i];
      width = widths[i];
    }
  }
}

std::vector<std::string> SheetsInRegion(long long lat1, long long lon1, long long lat2,
                                        long long lon2, int scale, std::size_t limit) {
  const long long south = std::min(lat1, lat2), north = std::max(lat1, lat2);
  const long long west = std::min(lon1, lon2), east = std::max(lon1, lon2);
  if (south < 0 || north > 90 * kDegree)
    throw PointError(Input::Latitude, "the region is outside 0 to 90 degrees north, the sheets "
                                      "of this series");
  if (west < 0 || east > 360 * kDegree)
    throw PointError(Input::Longitude, "the region is outside -180 to 180 degrees");
  if (scale != 1000000 && north > 88 * kDegree)
    throw PointError(Input::Latitude,
                     "the region reaches the polar sheets Z (88 to 90 degrees), which this "
                     "series does not divide");
  long long h, w;
  SheetSize(scale, h, w);
  // Rows and columns of the sheets, from the south and the west; an edge
  // on a line closes the sheets before it, a region of no size takes one.
  const long long r0 = south / h, c0 = west / w;
  const long long r1 = std::max(r0 + 1, (north + h - 1) / h);
  const long long c1 = std::max(c0 + 1, (east + w - 1) / w);
  const long long rows = std::min(r1, 90 * kDegree / h + (90 * kDegree % h != 0)) - r0;
  const long long cols = std::min(c1, 360 * kDegree / w) - c0;
  const unsigned long long count = static_cast<unsigned long long>(rows) * cols;
  if (count > limit)
    throw PointError(Input::None, "the region holds " + std::to_string(count) +
                                      " sheets of 1:" + std::to_string(scale) +
                                      ", more than " + std::to_string(limit) +
                                      ": take a smaller region or a smaller scale");
  std::vector<std::string> names;
  names.reserve(count);
  for (long long r = r0 + rows - 1; r >= r0; --r)
    for (long long c = c0; c < c0 + cols; ++c) {
      const long long b = std::min(r * h + h / 2, 90 * kDegree - 1);
      names.push_back(SheetsOf(b, c * w + w / 2, scale).at(0).name);
    }
  return names;
}

namespace {

SheetFrame FrameOfOne(const std::string& typed);

}  // namespace

// A name of sheets published side by side ("P-47,48", "P-52-23,24",
// "T-45-I,II,III") is the frame of them all: its first sheet, as wide as
// the group, which must be the one the series publishes.
SheetFrame FrameOf(const std::string& typed) {
  const std::size_t comma = typed.find(',');
  if (comma == std::string::npos) return FrameOfOne(typed);
  const std::size_t dash = typed.rfind('-', comma);
  if (dash == std::string::npos) BadName(typed, "it needs a row letter and a column, as N-37");
  const std::string prefix = typed.substr(0, dash + 1);
  std::vector<std::string> labels;
  for (std::size_t at = dash + 1;;) {
    const std::size_t next = typed.find(',', at);
    labels.push_back(typed.substr(at, next == std::string::npos ? next : next - at));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  SheetFrame f = FrameOfOne(prefix + labels[0]);
  const int row = f.south >= 88 * kDegree ? 22 : static_cast<int>(f.south / (4 * kDegree));
  const int n = PublishedSideBySide(f.scale, row);
  // Where the group begins: the sheets of a row are counted from the west
  // edge of their 1:1,000,000 sheet (of the 360 degrees, for that scale).
  const long long span = f.scale == 1000000 ? 360 * kDegree : 6 * kDegree;
  const long long place = f.west % span / f.width;
  if (n == 1)
    BadName(typed, "the sheets of 1:" + std::to_string(f.scale) +
                       " at this latitude are published one by one");
  const auto not_published = [&] {
    BadName(typed, "the sheet " + prefix + labels[0] + " is published as " +
                       SheetsOf(f.south + f.height / 2, f.west + f.width / 2, f.scale)
                           .at(0)
                           .published);
  };
  if (static_cast<int>(labels.size()) != n || place % n != 0) not_published();
  for (std::size_t j = 1; j < labels.size(); ++j) {
    const SheetFrame next = FrameOfOne(prefix + labels[j]);
    if (next.scale != f.scale || next.south != f.south ||
        next.west != f.west + static_cast<long long>(j) * f.width)
      not_published();
  }
  f.width *= n;
  return f;
}

namespace {

SheetFrame FrameOfOne(const std::string& typed) {
  SheetFrame f{};
  // Latin letters typed for the Cyrillic ones they look like.
  std::string name;
  std::string latin;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    const bool after_first = i > 1;  // the row letter of 1:1,000,000 is Latin
    const char* cyrillic = nullptr;
    if (after_first && c == 'A') cyrillic = "А";
    if (after_first && c == 'B') cyrillic = "В";
    if (after_first && c == 'a') cyrillic = "а";
    if (after_first && c == 'e') cyrillic = "е";
    if (cyrillic) {
      name += cyrillic;
      if (latin.find(c) == std::string::npos) latin += c;
    } else {
      name += c;
    }
  }
  if (!latin.empty()) {
    f.warning = "read the Latin";
    for (char c : latin) f.warning += std::string(" ") + c;
    f.warning += " of '" + typed + "' as the Cyrillic letters they look like";
  }
  // Pieces: split at '-' outside parentheses.
  std::vector<std::string> pieces;
  std::string piece;
  int depth = 0;
  for (char c : name) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == '-' && depth == 0) {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(piece);
  if (pieces.size() < 2) BadName(typed, "it needs a row letter and a column, as N-37");
  const std::string& row = pieces[0];
  int r;
  if (row == "Z") {
    r = 22;
  } else if (row.size() == 1 && row[0] >= 'A' && row[0] <= 'V') {
    r = row[0] - 'A';
  } else {
    BadName(typed, "the row '" + row + "' is not a letter from A to V, or Z");
  }
  const int column = Number(pieces[1], 60);
  if (column < 0) BadName(typed, "the column '" + pieces[1] + "' is not a number from 1 to 60");
  f.scale = 1000000;
  f.south = r * 4 * kDegree;
  f.west = (column - 1) * 6 * kDegree;
  f.height = r == 22 ? 2 * kDegree : 4 * kDegree;
  f.width = 6 * kDegree;
  f.zone = column > 30 ? column - 30 : column + 30;
  // Into cell k of a level.
  auto into = [&f](int k, const Level& level) {
    f.height /= level.rows;
    f.width /= level.cols;
    f.south += (level.rows - 1 - k / level.cols) * f.height;
    f.west += (k % level.cols) * f.width;
    f.scale = level.scale;
  };
  if (pieces.size() == 2) return f;
  if (r == 22) BadName(typed, "the polar sheets Z are not divided");
  int at = -1;  // the level of the sheet so far
  for (std::size_t i = 2; i < pieces.size(); ++i) {
    const std::string& p = pieces[i];
    const char* expected = Expected(at);
    if (!expected)
      BadName(typed, "nothing follows the 1:" + std::to_string(f.scale) + " sheet, not '" + p +
                         "'");
    int next = -1, k = -1;
    for (int j = 0; j < kLevelCount && next < 0; ++j) {
      if (kLevels[j].parent != at || kLevels[j].label == Label::InParens) continue;
      if (kLevels[j].label == Label::Parens) {
        if (p.size() > 2 && p.front() == '(' && p.back() == ')') {
          // (N) or (N-x): a 1:5,000 sheet and maybe a 1:2,000 one in it.
          const std::string inner = p.substr(1, p.size() - 2);
          const std::size_t dash = inner.find('-');
          k = CellOf(inner.substr(0, dash), kLevels[j]);
          if (k < 0)
            BadName(typed, "'" + inner.substr(0, dash) + "' is not a 1:5,000 sheet, 1 to 256");
          into(k, kLevels[j]);
          next = j;
          if (dash != std::string::npos) {
            const Level& two = kLevels[j + 1];
            const int m = CellOf(inner.substr(dash + 1), two);
            if (m < 0)
              BadName(typed, "'" + inner.substr(dash + 1) + "' is not a 1:2,000 sheet, а to и");
            into(m, two);
            next = j + 1;
          }
          k = -2;  // done with this piece
        }
        continue;
      }
      k = CellOf(p, kLevels[j]);
      if (k >= 0) {
        into(k, kLevels[j]);
        next = j;
      }
    }
    if (next < 0) BadName(typed, "'" + p + "' is " + expected);
    at = next;
  }
  return f;
}

}  // namespace

}  // namespace geodesy
