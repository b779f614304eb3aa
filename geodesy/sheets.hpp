#pragma once
// The sheets of the topographic map series that hold a point: the
// international 1:1,000,000 division and its subdivisions down to 1:2,000,
// each sheet numbered row by row from its north-west corner.
//   1:1,000,000  rows of 4° from the equator A..V (Z for 88°-90°), columns of
//                6° from 180° W 1..60: N-37; published in pairs between 60°
//                and 76° (P-47,48) and in fours between 76° and 88°, as are
//                the 1:100,000 sheets (P-52-23,24; T-45-133,134,135,136) and
//                the 1:200,000 ones, in pairs and threes (T-45-I,II,III)
//   1:500,000    2 x 2, А Б В Г: N-37-Б       1:200,000  6 x 6, I..XXXVI
//   1:100,000    12 x 12, 1..144: N-37-144    1:50,000   that in 2 x 2, А..Г
//   1:25,000     that in 2 x 2, а..г          1:10,000   that in 2 x 2, 1..4
//   1:5,000      the 1:100,000 in 16 x 16, (1)..(256)
//   1:2,000      that in 3 x 3, а..и: N-37-144-(256-и)
// A point on a sheet line belongs to the sheet north and east of it; 90° and
// 180° close the last sheets. Positions are whole half arc seconds, the
// finest corner of the series (1:2,000 sheets are 25" by 37.5"), so that a
// point typed on a line is on it.

#include <string>
#include <vector>

namespace geodesy {

inline constexpr int kSheetScales[] = {1000000, 500000, 200000, 100000, 50000,
                                       25000,   10000,  5000,   2000};

struct Sheet {
  int scale;
  std::string name;       // N-37-144-А
  std::string published;  // for a sheet published with others (P-47,48), else ""
};

// The sheets of every scale (or only `scale`, when not 0) that hold the
// point at latitude_half_seconds north of the equator (0 to 648000) and
// longitude_half_seconds east of 180° W (0 to 2592000).
// @exception PointError a position out of range; a scale below 1:1,000,000
//   for the polar sheets Z, which the series does not divide
std::vector<Sheet> SheetsOf(long long latitude_half_seconds, long long longitude_half_seconds,
                            int scale = 0);

// The height and width of a sheet of the scale, in half arc seconds.
void SheetSize(int scale, long long& height, long long& width);

// The names of the sheets of `scale` that meet the region between two
// corners (half arc seconds as above, in any order), row by row from the
// north-west; a region's edge on a sheet line takes no sheet beyond it.
// `count` is how many there are; more than `limit` is an error that says it.
// @exception PointError a region outside the series, or too many sheets
std::vector<std::string> SheetsInRegion(long long lat1, long long lon1, long long lat2,
                                        long long lon2, int scale, std::size_t limit);

// A sheet's frame: its scale and its south-west corner and size, in half arc
// seconds as above.
struct SheetFrame {
  int scale;
  long long south, west;    // the south-west corner
  long long height, width;  // the north-east corner is south + height, west + width
  int zone;                 // the 6-degree zone that holds it (1 to 60, from Greenwich east)
  std::string warning;      // Latin letters read as the Cyrillic ones they look like
};

// The frame of the sheet named (N-37, N-37-Б, N-37-XXXVI, N-37-144,
// N-37-144-А-а-1, N-37-144-(256-и), ...), or of the sheets published side
// by side under one name (P-47,48, P-52-23,24).
// @exception PointError a name that is not a sheet's, saying which piece is wrong
SheetFrame FrameOf(const std::string& name);

}  // namespace geodesy
