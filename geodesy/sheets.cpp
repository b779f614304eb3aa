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

}  // namespace geodesy
