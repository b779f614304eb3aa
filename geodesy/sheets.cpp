#include "sheets.hpp"

#include "point.hpp"

namespace geodesy {

namespace {

constexpr long long kDegree = 7200;  // half arc seconds
constexpr long long kMinute = 120;

const char* const kUpper[] = {"А", "Б", "В", "Г"};
const char* const kLower[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и"};

std::string Roman(int n) {
  static const char* const kTens[] = {"", "X", "XX", "XXX"};
  static const char* const kOnes[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  return std::string(kTens[n / 10]) + kOnes[n % 10];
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
  auto add = [&](int s, std::string name, std::string published = "") {
    if (scale == 0 || scale == s) sheets.push_back({s, std::move(name), std::move(published)});
  };
  const bool polar = lat >= 88 * kDegree;
  const int row = polar ? 22 : static_cast<int>(lat / (4 * kDegree));
  const int column = static_cast<int>(lon / (6 * kDegree)) + 1;
  const std::string letter(1, polar ? 'Z' : static_cast<char>('A' + row));
  const std::string million = letter + "-" + std::to_string(column);
  std::string published;
  if (row >= 15 && row <= 18) {  // 60° to 76°: in pairs, an odd column with the next
    const int first = column % 2 ? column : column - 1;
    published = letter + "-" + std::to_string(first) + "," + std::to_string(first + 1);
  } else if (row >= 19 && row <= 21) {  // 76° to 88°: in fours
    const int first = (column - 1) / 4 * 4 + 1;
    published = letter + "-" + std::to_string(first) + "," + std::to_string(first + 1) + "," +
                std::to_string(first + 2) + "," + std::to_string(first + 3);
  }
  add(1000000, million, published);
  if (polar) {
    if (scale != 0 && scale != 1000000)
      throw PointError(Input::Latitude,
                       "the polar sheets Z (88 to 90 degrees) are not divided in this series");
    return sheets;
  }
  // Within the 1:1,000,000 sheet: 4° by 6°.
  const long long b = lat - row * 4 * kDegree, l = lon - (column - 1) * 6 * kDegree;
  add(500000, million + "-" + kUpper[Cell(b, l, 2, 2, 2 * kDegree, 3 * kDegree)]);
  add(200000, million + "-" + Roman(Cell(b, l, 6, 6, 40 * kMinute, kDegree) + 1));
  const std::string hundred =
      million + "-" + std::to_string(Cell(b, l, 12, 12, 20 * kMinute, 30 * kMinute) + 1);
  add(100000, hundred);
  // Within the 1:100,000 sheet: 20' by 30'.
  const long long b100 = b % (20 * kMinute), l100 = l % (30 * kMinute);
  const std::string fifty =
      hundred + "-" + kUpper[Cell(b100, l100, 2, 2, 10 * kMinute, 15 * kMinute)];
  add(50000, fifty);
  const long long b50 = b100 % (10 * kMinute), l50 = l100 % (15 * kMinute);
  const std::string twenty_five =
      fifty + "-" + kLower[Cell(b50, l50, 2, 2, 5 * kMinute, 15 * kMinute / 2)];
  add(25000, twenty_five);
  const long long b25 = b50 % (5 * kMinute), l25 = l50 % (15 * kMinute / 2);
  add(10000, twenty_five + "-" +
                 std::to_string(Cell(b25, l25, 2, 2, 5 * kMinute / 2, 15 * kMinute / 4) + 1));
  // The 1:100,000 sheet in 16 by 16: 1.25' by 1.875' (150 by 225 half seconds).
  const int five = Cell(b100, l100, 16, 16, 150, 225) + 1;
  add(5000, hundred + "-(" + std::to_string(five) + ")");
  const long long b5 = b100 % 150, l5 = l100 % 225;
  add(2000, hundred + "-(" + std::to_string(five) + "-" + kLower[Cell(b5, l5, 3, 3, 50, 75)] + ")");
  return sheets;
}

namespace {

[[noreturn]] void BadName(const std::string& name, const std::string& why) {
  throw PointError(Input::None, "'" + name + "' is not a sheet of the series: " + why);
}

// The index of piece among texts (UTF-8 letters), or -1.
int IndexOf(std::string_view piece, const char* const* texts, int count) {
  for (int i = 0; i < count; ++i)
    if (piece == texts[i]) return i;
  return -1;
}

// A whole number from 1 to max, or -1.
int Number(std::string_view piece, int max) {
  if (piece.empty() || piece.size() > 3) return -1;
  int n = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= max ? n : -1;
}

}  // namespace

SheetFrame FrameOf(const std::string& typed) {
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
  // Into cell k (numbered row by row from the north-west) of rows x cols.
  auto into = [&f](int k, int rows, int cols, int scale) {
    f.height /= rows;
    f.width /= cols;
    f.south += (rows - 1 - k / cols) * f.height;
    f.west += (k % cols) * f.width;
    f.scale = scale;
  };
  static const char* const kRoman[36] = {
      "I",     "II",    "III",    "IV",    "V",      "VI",      "VII",    "VIII",   "IX",
      "X",     "XI",    "XII",    "XIII",  "XIV",    "XV",      "XVI",    "XVII",   "XVIII",
      "XIX",   "XX",    "XXI",    "XXII",  "XXIII",  "XXIV",    "XXV",    "XXVI",   "XXVII",
      "XXVIII", "XXIX", "XXX",    "XXXI",  "XXXII",  "XXXIII",  "XXXIV",  "XXXV",   "XXXVI"};
  static const char* const kDigits[4] = {"1", "2", "3", "4"};
  std::size_t i = 2;
  auto done = [&] {
    if (i < pieces.size())
      BadName(typed, "nothing follows the 1:" + std::to_string(f.scale) + " sheet, not '" +
                         pieces[i] + "'");
    return f;
  };
  if (i == pieces.size()) return f;
  if (r == 22) BadName(typed, "the polar sheets Z are not divided");
  const std::string& p = pieces[i];
  if (int k = IndexOf(p, kUpper, 4); k >= 0) {
    into(k, 2, 2, 500000);
    ++i;
    return done();
  }
  if (int k = IndexOf(p, kRoman, 36); k >= 0) {
    into(k, 6, 6, 200000);
    ++i;
    return done();
  }
  const int hundred = Number(p, 144);
  if (hundred < 0)
    BadName(typed, "'" + p + "' is none of А Б В Г (1:500,000), I to XXXVI (1:200,000) or 1 to 144 (1:100,000)");
  into(hundred - 1, 12, 12, 100000);
  if (++i == pieces.size()) return f;
  const std::string& q = pieces[i];
  if (q.size() > 2 && q.front() == '(' && q.back() == ')') {
    const std::string inner = q.substr(1, q.size() - 2);
    const std::size_t dash = inner.find('-');
    const int five = Number(inner.substr(0, dash), 256);
    if (five < 0) BadName(typed, "'" + inner.substr(0, dash) + "' is not a 1:5,000 sheet, 1 to 256");
    into(five - 1, 16, 16, 5000);
    if (dash != std::string::npos) {
      const int two = IndexOf(inner.substr(dash + 1), kLower, 9);
      if (two < 0)
        BadName(typed, "'" + inner.substr(dash + 1) + "' is not a 1:2,000 sheet, а to и");
      into(two, 3, 3, 2000);
    }
    ++i;
    return done();
  }
  const int fifty = IndexOf(q, kUpper, 4);
  if (fifty < 0)
    BadName(typed, "'" + q + "' is neither a 1:50,000 sheet (А Б В Г) nor a 1:5,000 one ((1) to (256))");
  into(fifty, 2, 2, 50000);
  if (++i == pieces.size()) return f;
  const int twenty_five = IndexOf(pieces[i], kLower, 4);
  if (twenty_five < 0) BadName(typed, "'" + pieces[i] + "' is not a 1:25,000 sheet (а б в г)");
  into(twenty_five, 2, 2, 25000);
  if (++i == pieces.size()) return f;
  const int ten = IndexOf(pieces[i], kDigits, 4);
  if (ten < 0) BadName(typed, "'" + pieces[i] + "' is not a 1:10,000 sheet (1 2 3 4)");
  into(ten, 2, 2, 10000);
  ++i;
  return done();
}

}  // namespace geodesy
