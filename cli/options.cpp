#include "options.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>
#include <thread>

#include "errors.hpp"
#include "layer_input.hpp"
#include "numtext.hpp"
#include "sheets.hpp"
#include "transforms.hpp"
#include "writer.hpp"

namespace gkconv {

const char* const kVersion = "gkconv (gkcoord) 1.0.0";

const char* const kUsage =
    "Usage: gkconv forward [OPTIONS] LAT_D LAT_M LAT_S LON_D LON_M LON_S CENTRAL_MERIDIAN "
    "ZONE_TYPE\n"
    "       gkconv forward [OPTIONS] LAT LON CENTRAL_MERIDIAN ZONE_TYPE   (one-field angles)\n"
    "       gkconv inverse [OPTIONS] X Y                 6-degree zone (zone digits inside Y)\n"
    "       gkconv inverse [OPTIONS] --zone3 CM X Y      3-degree zone about central meridian CM\n"
    "       gkconv sheet [OPTIONS] LAT LON                the map sheets that hold the point\n"
    "       gkconv sheet [OPTIONS] NAME                   the frame of a sheet (N-37-144-А)\n"
    "       gkconv forward|inverse|sheet [OPTIONS] --batch [FILE]\n"
    "       gkconv forward|inverse --keys FILE ...       to and from a local system\n"
    "       gkconv rezone --from SYSTEM --to SYSTEM X Y   plane to plane (zone:N, cm:CM, keys)\n"
    "       gkconv fit --batch FILE [--cm CM]            keys from common points\n"
    "       gkconv grid --step KM LAT1 LON1 LAT2 LON2    the kilometre grid over a region\n";

namespace {

// Whether the --batch FILE is a GIS file, which says its own datum.
bool BatchIsLayer(const Options& o) {
  if (!o.batch || o.values.size() != 1 || o.values[0] == "-") return false;
  const int fd = open(o.values[0].c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool layer = *records::LayerKind(fd) != '\0';
  close(fd);
  return layer;
}

constexpr const char* kDescription =
    "Converts points between geographic coordinates (degrees, minutes, seconds) and\n"
    "Gauss-Krueger plane coordinates X, Y (metres) on the Krasovsky ellipsoid, by the\n"
    "classic closed formulas, digit for digit as gkcoord's result log writes them.\n"
    "\n"
    "  forward   latitude and longitude to X and Y. ZONE_TYPE \"6\": 6-degree zone, the\n"
    "            zone number (CENTRAL_MERIDIAN + 3) / 6 and Y with 500000 m false\n"
    "            easting; \"3\": 3-degree zone, plain Y; any other text: no result line.\n"
    "  inverse   X and Y to latitude and longitude.\n"
    "  sheet     the topographic map sheets that hold a point (SK-42 latitude and\n"
    "            longitude, northern hemisphere), 1:1,000,000 (N-37) to 1:2,000\n"
    "            (N-37-144-(256-и)): a line for each scale, or the one of --scale.\n"
    "  rezone    X, Y of one plane system to another: zone:N (6-degree zone N, the\n"
    "            zone digits in Y), cm:CM (3-degree zone about CM) or a keys file;\n"
    "            the classic inverse, then the classic forward (then the keys).\n"
    "  fit       keys of a local system from common points (ID X Y x y a line: SK-42\n"
    "            X, Y in the zone about --cm, local x, y): least squares, the keys\n"
    "            file on standard output, the residuals on standard error.\n"
    "  grid      the kilometre grid of a zone over a region (corners in degrees):\n"
    "            lines of constant X and Y every --step KM, as points (a table) or\n"
    "            lines of a GeoJSON, GPX or KML document (--datum wgs84).\n";

constexpr const char* kNotes =
    "One-field angles: 51 38 43.9023 (in one field), 51°38'43.9023\", 51°38′43.9023″,\n"
    "51d38m43.9023s, 51:38:43.9023, 51-38-43.9023, 51.6455284; minutes and seconds\n"
    "may be left out; a sign, or a hemisphere before or after: a letter in either\n"
    "case (N S E W, С Ю В З) or с.ш. ю.ш. в.д. з.д. (dots and blank optional). A\n"
    "lone \"s\" after a blank ending a latitude is refused (43s or S). The sign goes\n"
    "to every part, as the window reads -51 -38 -43.9023: the digits are the\n"
    "window's for the same three texts.\n"
    "\n"
    "Range checks (off with --no-range-checks): a zone type other than 6 or 3,\n"
    "a latitude beyond 90 degrees, minutes or seconds of 60 or more, a 6-degree\n"
    "central meridian that is not 6n - 3 (n = 1 to 60), inverse zone digits outside\n"
    "1 to 60, an inverse result beyond 90 degrees of latitude or more than 90 from\n"
    "its central meridian: each an error for its point.\n"
    "\n"
    "CENTRAL_MERIDIAN \"auto\" takes the zone that holds the point: 6n - 3 with\n"
    "n = floor(L / 6) + 1 in a 6-degree zone, the nearest multiple of 3 in a 3-degree\n"
    "zone. Warnings, which change nothing, go to standard error: a 6-degree Y without\n"
    "zone digits, a point more than 4.5 degrees from its central meridian, where\n"
    "the classic series leaves the millimetre level, and with --datum wgs84 a point\n"
    "outside the area of use of the datum shift.\n"
    "\n"
    "Options may stand anywhere; an argument that reads as a number (\"-51\", \"-,5\")\n"
    "is a value, never an option; \"--\" ends the options.\n"
    "\n"
    "Batch lines: fields separated by blanks or tabs, or by -t C; LF or CR LF line\n"
    "ends; a UTF-8 byte order mark at the start is skipped; empty lines, and lines\n"
    "starting with \"#\" between blanks, are skipped (a table copies them); with -t\n"
    "every other line is a record (\"#1\" is an ID there). Without --columns:\n"
    "forward takes the 8 values in the order above, or LAT LON CM ZONE_TYPE;\n"
    "inverse \"X Y\" (6-degree zone), \"X Y CM\" with --zone3 column (3-degree zone\n"
    "about CM), \"X Y\" about --zone3 CM. A bad line is reported on standard error\n"
    "with its number and column, and the batch goes on; a table writes it with\n"
    "empty result columns, so that row N of the output is row N of the input.\n"
    "\n"
    "Examples:\n"
    "  gkconv forward -d , 51 38 43,9023 24 02 13,1360 21 6\n"
    "      51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207\n"
    "  gkconv inverse -d , 5728374,726 4710198,207\n"
    "      5728374,726 & 4710198,207 & 51 38 43,9024 & 24 2 13,1361\n"
    "  gkconv forward 51°38′43.9023″N 24°02′13.1360″E 21 6\n"
    "      51°38′43.9023″N  24°02′13.1360″E  5728374.724  4 710198.207\n"
    "  gkconv sheet --scale 100000 55°45′20.87″ 37°37′03.31″\n"
    "      55°45′20.87″  37°37′03.31″  1:100000  N-37-4\n"
    "  gkconv forward --batch examples/forward.txt --header --cp1251 > log.txt\n"
    "  gkconv forward --batch examples/points.csv -t , --skip 1 --columns lat=3,lon=4 \\\n"
    "      --cm 39 --format table\n"
    "  gkconv inverse --batch examples/export.csv -t ';' -d , --skip 1 \\\n"
    "      --columns x=2,y=3 --format table\n"
    "  gkconv inverse --datum wgs84 --batch examples/export.csv -t ';' -d , \\\n"
    "      --skip 1 --columns id=1,x=2,y=3 --format gpx > points.gpx\n"
    "\n"
    "GeoJSON, GPX and KML: a failed line is left out and the document stays whole;\n"
    "its last line (]}, </gpx>, </kml>) comes only at the normal end of the run.\n"
    "\n"
    "Exit status: 0 every point converted; 1 some point failed (or output failed);\n"
    "2 usage error.\n";

// A usage error found while applying an option.
class Refused : public gk::Exception {
 public:
  using Exception::Exception;
};

struct Option;

// What the parse collects besides the options themselves.
struct State {
  Options& o;
  Action action = Action::Run;
  std::vector<std::pair<const Option*, std::string>> given;  // each option, as typed
};

int ParseJobs(std::string_view value) {
  long long jobs = 0;
  if (!gk::ReadWholeNumber(value, 1000000, jobs) || jobs < 1 || jobs > kMaxJobs)
    throw Refused{"the number of jobs must be a whole number from 1 to " +
                  std::to_string(kMaxJobs) + ", not '" + std::string(value) + "'"};
  return static_cast<int>(jobs);
}

void SetSeparator(std::string_view value) {
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) >= 0x80)
    throw Refused{"the decimal separator must be one ASCII character, not '" + std::string(value) +
                  "'"};
  const char c = value[0];
  if (c < 0x20 || c == 0x7F) throw Refused{"a control character cannot be the decimal separator"};
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == ' ' ||
      c == '\t' || c == '#')
    throw Refused{"'" + std::string(value) + "' cannot be the decimal separator"};
  gk::SetDecimalSeparator(c);
}

// Option values that name something are matched without regard to case.
bool Is(std::string_view value, std::string_view name) {
  if (value.size() != name.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(value[i])) != name[i]) return false;
  return true;
}

// The value of an option that names one of a few things.
template <class T>
T OneOf(const char* option, std::string_view value, std::span<const std::pair<const char*, T>> names) {
  std::string known;
  std::size_t i = 0;
  for (const auto& [name, is] : names) {
    if (Is(value, name)) return is;
    if (i > 0) known += i + 1 == names.size() ? " or " : ", ";
    known += name;
    ++i;
  }
  throw Refused{std::string(option) + " is " + known + ", not '" + std::string(value) + "'"};
}

const records::Format* ReadFormat(std::string_view value) {
  std::vector<std::pair<const char*, const records::Format*>> names;
  for (const records::Format* f : records::Formats()) names.emplace_back(f->name, f);
  return OneOf<const records::Format*>("--format", value, names);
}

// A field delimiter: one character, "tab" for a tab.
char ReadDelimiter(std::string_view option, std::string_view value) {
  if (Is(value, "tab")) return '\t';
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) >= 0x80)
    throw Refused{std::string(option) + " is one ASCII character or 'tab', not '" +
                  std::string(value) + "'"};
  const char c = value[0];
  if (c < 0x20 || c == 0x7F) throw Refused{"a control character cannot be " + std::string(option)};
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ' || c == '"')
    throw Refused{"'" + std::string(value) + "' cannot be " + std::string(option) +
                  ": digits, signs, blanks and the quote belong to the values"};
  return c;
}

void NeedTransforms(const char* what) {
  if (!geodesy::Transforms::Available())
    throw Refused{std::string(what) +
                  " is not in this build of gkconv (built without GeographicLib and PROJ)"};
}

// The names of the known datums: "sk42|wgs84".
const char* DatumNames() {
  static const std::string names = [] {
    std::string s;
    for (const geodesy::Datum& d : geodesy::KnownDatums()) s.append(s.empty() ? "" : "|").append(d.name);
    return s;
  }();
  return names.c_str();
}

// The scales of the map sheets: "1000000, 500000, ..., 2000".
std::string ScaleList() {
  std::string list;
  for (const int scale : geodesy::kSheetScales)
    list.append(list.empty() ? "" : ", ").append(std::to_string(scale));
  return list;
}

// What --help says of --scale, its lines at most 54 characters.
const char* ScaleHelp() {
  static const std::string help = [] {
    std::string text = "sheet: only the sheet of scale 1:S (" + ScaleList() + ")";
    for (std::size_t line = 0, blank; text.size() - line > 54; line = blank + 1) {
      blank = text.rfind(' ', line + 54);
      text[blank] = '\n';
    }
    return text;
  }();
  return help.c_str();
}

// One option: its names, the value it takes (nullptr: none), what --help
// says of it and what it sets.
// The commands, as bits of the set that takes an option.
enum : unsigned {
  kF = 1,   // forward
  kI = 2,   // inverse
  kS = 4,   // sheet
  kR = 8,   // rezone
  kT = 16,  // fit
  kG = 32,  // grid
  kAll = 63
};
constexpr const char* kCommands[] = {"forward", "inverse", "sheet", "rezone", "fit", "grid"};

// The bit of a command's name, 0 for none.
unsigned CommandBit(std::string_view name) {
  for (unsigned k = 0; k < 6; ++k)
    if (name == kCommands[k]) return 1u << k;
  return 0;
}

struct Option {
  const char* name;        // long name, without "--"
  char short_name;         // or 0
  unsigned commands;       // the commands that take it: no other reads it
  const char* shown;       // what --help shows after the name, or nullptr
  bool takes_value;        // whether that is the option's value
  const char* help;        // lines of help, '\n' between them
  void (*apply)(State&, std::string_view value);
};

const Option kOptions[] = {
    {"batch", 0, kF|kI|kS|kR|kT, "[FILE]", false,
     "points from FILE, or standard input when FILE is\nabsent or \"-\", one point a line",
     [](State& s, std::string_view) { s.o.batch = true; }},
    {"zone3", 0, kF|kI|kG, "CM|column", true,
     "a 3-degree zone about central meridian CM (as\n--zone-type 3 --cm CM); inverse "
     "\"column\": a third\nfield is its point's 3-degree central meridian",
     [](State& s, std::string_view v) {
       records::Layout& l = s.o.batch_options.layout;
       if (Is(v, "column")) {
         l.zone3_column = true;
       } else {
         l.zone3 = true;
         l.zone3_cm = v;
       }
     }},
    {"decimal-separator", 'd', kAll, "C", true,
     "the decimal separator, one character; default: the\nlocale's decimal point, \".\" when "
     "that is not one byte",
     [](State&, std::string_view v) { SetSeparator(v); }},
    {"delimiter", 't', kF|kI|kS|kR|kT|kG, "C", true,
     "fields separated by C (\";\", \",\", \"|\", \"tab\", ...) with\nspreadsheet "
     "quoting (\"a;b\" is one field); default:\nruns of blanks and tabs",
     [](State& s, std::string_view v) {
       s.o.batch_options.layout.delimiter = ReadDelimiter("the delimiter", v);
     }},
    {"encoding", 0, kF|kI|kS|kR|kT, "auto|utf-8|cp1251|utf-16", true,
     "the encoding of the --batch input (the output is\nUTF-8, or Windows-1251 with --cp1251): auto\n"
     "(default): a byte order mark says, else UTF-8 when\nthe first 64 KiB are, else Windows-1251 "
     "with a\nwarning; utf-16 without a mark is little-endian",
     [](State& s, std::string_view v) {
       constexpr std::pair<const char*, records::Encoding> kEncodings[] = {
           {"auto", records::Encoding::Auto},
           {"utf-8", records::Encoding::Utf8},
           {"cp1251", records::Encoding::Cp1251},
           {"utf-16", records::Encoding::Utf16Le}};
       s.o.batch_options.encoding = OneOf<records::Encoding>("--encoding", v, kEncodings);
       s.o.encoding_given = true;
     }},
    {"skip", 0, kF|kI|kS|kR|kT, "N", true, "the first N lines of the batch are header rows",
     [](State& s, std::string_view v) {
       long long n = 0;
       if (!gk::ReadWholeNumber(v, 9999999, n))
         throw Refused{"--skip takes a number of lines, not '" + std::string(v) + "'"};
       s.o.batch_options.layout.skip = static_cast<int>(n);
     }},
    {"columns", 0, kF|kI|kS|kR|kT, "LIST", true,
     "which columns (from 1) hold the values; the others\nare passed through to table, documents and layers\n(legacy writes the window's lines: the values and\nresults only). forward: "
     "lat=N,lon=N (one-field\nangles) or latd=,latm=,lats=,lond=,lonm=,lons=, and\ncm=N, "
     "zone=N; inverse: x=N,y=N, and cm=N for a\n3-degree zone; both: id=N, the point's ID",
     [](State& s, std::string_view v) { s.o.columns = v; }},
    {"cm", 0, kF|kI|kT|kG, "CM|auto", true,
     "forward: the central meridian of points without one\n(default: auto); inverse: with "
     "--zone-type 3, as\n--zone3 CM; fit: the keys' central meridian",
     [](State& s, std::string_view v) {
       s.o.batch_options.layout.central_meridian = v;
       s.o.cm_given = true;
     }},
    {"zone-type", 0, kF|kI|kG, "6|3", true,
     "the zone type of points without one (default: 6);\ninverse: 3 with --cm CM, as --zone3 CM",
     [](State& s, std::string_view v) {
       if (v != "6" && v != "3")
         throw Refused{"--zone-type is 6 or 3, not '" + std::string(v) + "'"};
       s.o.batch_options.layout.zone_type = v;
       s.o.zone_type_given = true;
     }},
    {"keys", 0, kF|kI, "FILE", true,
     "forward, inverse: a local system by its keys (see\ngkconv(1)): forward takes latitude "
     "and longitude\nalone and writes local x, y; inverse reads them",
     [](State& s, std::string_view v) { s.o.keys = v; }},
    {"helmert", 0, kF|kI|kS, "TX,TY,TZ,RX,RY,RZ,DS", true,
     "instead of EPSG:5044 wherever --datum wgs84 applies:\nSK-42 to WGS 84 by these "
     "parameters (metres,\narc seconds, ppm); needs --convention",
     [](State& s, std::string_view v) {
       if (v.empty()) throw Refused{"--helmert takes seven numbers, TX,TY,TZ,RX,RY,RZ,DS"};
       s.o.helmert = v;
     }},
    {"convention", 0, kF|kI|kS, "position_vector|coordinate_frame", true,
     "how --helmert's rotations turn: position_vector\n(EPSG:9606) and coordinate_frame "
     "(EPSG:9607) have\nthe rotations' signs opposite",
     [](State& s, std::string_view v) { s.o.convention = v; }},
    {"from", 0, kR, "SYSTEM", true, "rezone: the plane system of the input (zone:N,\ncm:CM or "
     "a keys file)",
     [](State& s, std::string_view v) { s.o.from = v; }},
    {"to", 0, kR, "SYSTEM", true, "rezone: the plane system of the output",
     [](State& s, std::string_view v) { s.o.to = v; }},
    {"model", 0, kT, "similarity|affine", true,
     "fit: 4 parameters (rotation, scale, origin;\ndefault) or 6 (affine)",
     [](State& s, std::string_view v) { s.o.model = v; }},
    {"tolerance", 0, kT, "M", true,
     "fit: a point whose residual exceeds M metres is an\noutlier (default: three times the "
     "others' standard\ndeviation of unit weight)",
     [](State& s, std::string_view v) { s.o.tolerance = v; }},
    {"step", 0, kG, "KM", true, "grid: the kilometres between its lines (default: 1)",
     [](State& s, std::string_view v) { s.o.step = v; }},
    {"clip", 0, kG, "box|plane", true,
     "grid: the lines end at the region's latitudes and\nlongitudes (box, the default), or "
     "fill the zone's\nplane rectangle around it (plane)",
     [](State& s, std::string_view v) { s.o.clip = v; }},
    {"drop-outliers", 0, kT, nullptr, false,
     "fit: drop the largest outlier and fit again, one at\na time, until none is left",
     [](State& s, std::string_view) { s.o.drop_outliers = true; }},
    {"no-range-checks", 0, kF|kI|kS|kR, nullptr, false,
     "convert every point exactly as the windows do: no\nerror for a zone type other than 6 "
     "or 3 (the point\nwrites nothing), minutes or seconds outside 0 to\n60, latitudes "
     "beyond 90, a 6-degree central meridian\nthat is no zone's, a third inverse field",
     [](State& s, std::string_view) { s.o.batch_options.layout.settings.range_checks = false; }},
    {"format", 0, kF|kI|kS|kR|kG, records::FormatNames(), true,
     "legacy (default): the windows' result lines; table:\neach record as read, the results "
     "(X, Y or B, L)\nafter it; geojson, gpx, kml: WGS 84 points (--datum\nwgs84), the record's "
     "fields and results as\nproperties, a point named by its --columns id=N, else\nits line "
     "number; gpkg, shp, fgb, csv, dxf: a GIS or\nCAD layer (GDAL) in --output FILE",
     [](State& s, std::string_view v) {
       s.o.batch_options.layout.format = ReadFormat(v);
       s.o.format_given = true;
     }},
    {"layer", 0, kF|kI|kS, "NAME", true,
     "--batch FILE that is a GIS file (GPX, KML, GeoJSON,\nShapefile, GeoPackage, "
     "FlatGeobuf, DXF): the layer\nto read (default: every layer of points, a KML's\nfolders; "
     "GPX: waypoints, or route_points,\ntrack_points)",
     [](State& s, std::string_view v) { s.o.batch_options.layer = v; }},
    {"output", 'o', kF|kI|kS|kG, "FILE", true,
     "write to FILE instead of standard output (\"-\"),\nunder its name only once the run is "
     "complete (a FIFO\nor device written in place, a link's target replaced,\nthe mode kept); "
     "its extension picks the format unless\n--format does: .gpkg .shp .fgb .csv .dxf (GIS and "
     "CAD\nlayers: forward in the zone's SK-42 Gauss-Krueger CRS,\ninverse in EPSG:4284, or 4326 "
     "with --datum wgs84),\n.geojson .gpx .kml",
     [](State& s, std::string_view v) {
       if (v.empty()) throw Refused{"--output needs a file name"};
       // "-" is standard output, as for the input.
       s.o.batch_options.layout.output = v == "-" ? "" : std::string(v);
     }},
    {"output-delimiter", 0, kF|kI|kS, "C", true,
     "--format table: the delimiter of the output\n(default: the input's)",
     [](State& s, std::string_view v) {
       s.o.batch_options.layout.output_delimiter = ReadDelimiter("the output delimiter", v);
     }},
    {"scale", 0, kS, "S", true, ScaleHelp(),
     [](State& s, std::string_view v) {
       std::string digits;
       for (char c : v.starts_with("1:") ? v.substr(2) : v)
         if (c != ' ' && c != '\'' && c != ',') digits += c;
       int scale = 0;
       for (const int known : geodesy::kSheetScales)
         if (digits == std::to_string(known)) scale = known;
       if (!scale) throw Refused{"--scale is one of " + ScaleList() + ", not '" + std::string(v) + "'"};
       s.o.batch_options.layout.sheet_scale = scale;
     }},
    {"region", 0, kS | kG, nullptr, false,
     "sheet --scale S, grid: the values are two corners\nLAT1 LON1 LAT2 LON2 (decimal degrees) "
     "of a region;\nsheet writes every sheet of the scale that meets it\n(text: its name; "
     "documents and layers: its frame)",
     [](State& s, std::string_view) { s.o.region = true; }},
    {"quiet", 'q', kAll, nullptr, false,
     "no progress line: by default a --batch FILE that\ntakes more than two seconds shows one "
     "on standard\nerror when that is a terminal",
     [](State& s, std::string_view) { s.o.batch_options.progress = false; }},
    {"header", 0, kF|kI, nullptr, false,
     "the two header lines first, as a window's first\nsuccessful computation writes them",
     [](State& s, std::string_view) { s.o.batch_options.header = true; }},
    {"cp1251", 0, kF|kI|kS, nullptr, false,
     "Windows-1251 with CR LF line ends: byte for byte what\na saved result log holds",
     [](State& s, std::string_view) { s.o.batch_options.cp1251 = true; }},
    {"output-encoding", 0, kF|kI|kS, "utf-8|utf-8-bom|cp1251", true,
     "the encoding of the lines and tables written:\nutf-8 (default), utf-8-bom (as --bom), "
     "cp1251 (as\n--cp1251)",
     [](State& s, std::string_view v) {
       if (!Is(v, "utf-8") && !Is(v, "utf-8-bom") && !Is(v, "cp1251"))
         throw Refused{"--output-encoding is utf-8, utf-8-bom or cp1251, not '" + std::string(v) + "'"};
       s.o.output_encoding = v;
     }},
    {"bom", 0, kF|kI|kS, nullptr, false,
     "UTF-8 output that starts with a byte order mark, for\na spreadsheet that takes UTF-8 "
     "only so (Excel):\nthe lines, --format table, a .csv layer",
     [](State& s, std::string_view) { s.o.batch_options.layout.bom = true; }},
    {"jobs", 'j', kF|kI|kS, "N", true,
     "threads for --batch, 1 to 24 (default: all cores,\n24 at most; 1 when it writes a "
     "layer); the output\nis the same for every N",
     [](State& s, std::string_view v) {
       s.o.batch_options.jobs = ParseJobs(v);
       s.o.jobs_given = true;
     }},
    {"method", 0, kF|kI|kS, "classic|rigorous", true,
     "classic (default): the classic closed formulas, digit\nfor digit; rigorous: transverse "
     "Mercator on the\nKrasovsky ellipsoid (GeographicLib), to the millimetre",
     [](State& s, std::string_view v) {
       auto& m = s.o.batch_options.layout.settings.method;
       constexpr std::pair<const char*, geodesy::Method> kMethods[] = {
           {"classic", geodesy::Method::Classic}, {"rigorous", geodesy::Method::Rigorous}};
       m = OneOf<geodesy::Method>("--method", v, kMethods);
       if (m == geodesy::Method::Rigorous) NeedTransforms("--method rigorous");
     }},
    {"datum", 0, kF|kI|kS|kG, DatumNames(), true,
     "the datum of the latitudes and longitudes read and\nwritten: sk42 (default, Pulkovo 1942) "
     "or wgs84, by\nPROJ's EPSG:5044 \"Pulkovo 1942 to WGS 84 (20)\"\n(GOST R 51794-2008, "
     "accurate to 3 m, Russia onshore)",
     [](State& s, std::string_view v) {
       std::vector<std::pair<const char*, const geodesy::Datum*>> names;
       for (const geodesy::Datum& known : geodesy::KnownDatums())
         names.emplace_back(known.name.c_str(), &known);
       const geodesy::Datum& d = *OneOf<const geodesy::Datum*>("--datum", v, names);
       s.o.batch_options.datum_given = true;
       if (!d.IsSk42()) NeedTransforms(("--datum " + d.name).c_str());
       s.o.batch_options.layout.settings.datum = d;
     }},
    {"dd", 0, kF|kI, nullptr, false,
     "latitude and longitude in decimal degrees, one field\neach (forward: LAT LON CM "
     "ZONE_TYPE); inverse writes\nthem with 8 decimals",
     [](State& s, std::string_view) { s.o.batch_options.layout.angle_form = gk::AngleForm::DecimalDegrees; }},
    {"help", 'h', kAll, nullptr, false, "this help",
     [](State& s, std::string_view) { s.action = Action::Help; }},
    {"version", 0, kAll, nullptr, false, "the version",
     [](State& s, std::string_view) { s.action = Action::Version; }},
};

// An argument that starts like a number ("-51", "-,5", "-.5") is a value.
bool LooksLikeNumber(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  const char c = arg[1];
  return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == gk::DecimalSeparator;
}

// Matches arg (and, for a value given apart, the next argument) against the
// table and applies the option.
void Apply(State& state, int argc, char** argv, int& i) {
  const std::string_view arg = argv[i];
  const Option* option = nullptr;
  std::string_view value;
  bool has_value = false;
  if (arg.starts_with("--")) {
    const std::string_view body = arg.substr(2);
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    for (const Option& o : kOptions)
      if (name == o.name) option = &o;
    if (option && eq != std::string_view::npos) {
      if (!option->takes_value)
        throw Refused{"option '--" + std::string(name) + "' takes no value"};
      value = body.substr(eq + 1);
      has_value = true;
    }
  } else {
    for (const Option& o : kOptions)
      if (o.short_name && arg[1] == o.short_name) option = &o;
    if (option && arg.size() > 2) {
      if (!option->takes_value) option = nullptr;  // "-hx" is no option of ours
      value = arg.substr(2);
      has_value = true;
    }
  }
  if (!option) throw Refused{"unknown option '" + std::string(arg) + "'"};
  if (option->takes_value && !has_value) {
    if (i + 1 >= argc) throw Refused{"option '" + std::string(arg) + "' needs a value"};
    value = argv[++i];
  }
  option->apply(state, value);
  state.given.emplace_back(option, std::string(arg.substr(0, arg.find('='))));
}

// The options a command takes, for its errors: "--batch, --columns, ...".
std::string OptionsOf(unsigned command) {
  std::string list;
  for (const Option& o : kOptions)
    if ((o.commands & command) && o.commands != kAll)
      list.append(list.empty() ? "" : ", ").append("--").append(o.name);
  return list;
}

// Every option given is one the command reads: another would change
// nothing, where its user expects it to.
void CheckTaken(const State& state, const std::string& name) {
  const unsigned command = CommandBit(name);
  if (!command) return;  // the positional check names it
  for (const auto& [option, typed] : state.given)
    if (!(option->commands & command))
      throw Refused{name + " does not take " + typed + ": its options are " + OptionsOf(command)};
}

// The conversion threads of a run that writes a layer, unless -j says.
constexpr int kLayerJobs = 1;

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : std::min(static_cast<int>(cores), kMaxJobs);
}

// A delimiter that is the decimal separator too (-t , -d ,: a spreadsheet's
// export in a Russian locale) holds numbers with a decimal comma in quotes;
// a record is checked against its header's field count, which finds one
// that is not quoted.
void CheckDelimiterIsSeparator(char delimiter, int skip) {
  if (!delimiter || delimiter != gk::DecimalSeparator || skip > 0) return;
  throw Refused{std::string("the delimiter '") + delimiter +
                "' is the decimal separator too: its numbers with a decimal comma are in "
                "quotes, and their records are counted against a header row: say --skip N "
                "(N the header's line), or -d with the other separator"};
}

// rezone and fit, once every option is known.
void CheckLocalCommand(Options& o, std::vector<std::string>& positional) {
  const records::Layout& p = o.batch_options.layout;
  TableInput in;
  in.batch = o.batch;
  in.delimiter = p.delimiter;
  in.skip = p.skip;
  in.encoding = o.batch_options.encoding;
  CheckDelimiterIsSeparator(in.delimiter, in.skip);
  if (o.encoding_given && !o.batch) throw Refused{"--encoding is for the --batch input"};
  in.values.assign(positional.begin() + 1, positional.end());
  if (in.batch) {
    if (in.values.size() > 1) throw Refused{"--batch takes one FILE at most"};
    if (!in.values.empty()) in.file = in.values[0];
    in.values.clear();
  }
  if (!p.output.empty() || (o.format_given && o.command == Options::Command::Fit))
    throw Refused{positional[0] + " writes to standard output: no --output or --format"};
  try {
    if (o.command == Options::Command::Rezone) {
      RezoneOptions& r = o.rezone;
      if (o.from.empty() || o.to.empty())
        throw Refused{"rezone needs --from SYSTEM and --to SYSTEM (zone:N, cm:CM or a keys file)"};
      r.input = in;
      r.from = ReadPlaneSystem(o.from);
      r.to = ReadPlaneSystem(o.to);
      r.range_checks = p.settings.range_checks;
      if (o.format_given) {
        if (p.format->name != std::string("table") && p.format != &records::kLegacyFormat)
          throw Refused{"rezone writes legacy lines or --format table"};
        r.table = p.format != &records::kLegacyFormat;
      }
      if (!o.columns.empty())
        if (std::string e = ReadNamedColumns(o.columns, {"id", "x", "y"}, {&r.id, &r.x, &r.y});
            !e.empty())
          throw Refused{e};
      if ((r.x == 0) != (r.y == 0)) throw Refused{"--columns names both x= and y="};
      if (!in.batch && !r.x && in.values.size() != 2)
        throw Refused{"rezone takes 2 values (X Y), not " + std::to_string(in.values.size())};
      return;
    }
    FitOptions& f = o.fit;
    f.input = in;
    if (!in.batch) throw Refused{"fit reads its common points from --batch FILE"};
    if (!o.model.empty()) {
      constexpr std::pair<const char*, geodesy::FitModel> kModels[] = {
          {"similarity", geodesy::FitModel::Similarity}, {"affine", geodesy::FitModel::Affine}};
      f.model = OneOf<geodesy::FitModel>("--model", o.model, kModels);
    }
    if (!o.tolerance.empty()) {
      gk::Extended t;
      if (!gk::TryParseNumber(o.tolerance, '.', t) || !(t > 0))
        throw Refused{"--tolerance takes metres, a number above 0, not '" + o.tolerance + "'"};
      f.tolerance = t;
    }
    f.drop_outliers = o.drop_outliers;
    if (o.cm_given) {
      // The meridian as the keys will read it: degrees, or D M S.
      gk::Extended degrees;
      if (!geodesy::ReadDegrees(p.central_meridian, degrees))
        throw Refused{"--cm '" + p.central_meridian +
                      "' is no central meridian: degrees, or D M S ('38 29 0')"};
      try {
        geodesy::ZoneMeridian(degrees, false);
      } catch (const gk::Exception& e) {
        throw Refused{"--cm '" + p.central_meridian + "': " + e.message()};
      }
      f.cm = p.central_meridian;
    }
    if (!o.columns.empty()) {
      if (std::string e = ReadNamedColumns(o.columns, {"id", "X", "Y", "x", "y"},
                                           {&f.id, &f.X, &f.Y, &f.x, &f.y});
          !e.empty())
        throw Refused{e};
      if (!f.X || !f.Y || !f.x || !f.y) throw Refused{"--columns names X=, Y=, x= and y="};
    }
  } catch (const Refused&) {
    throw;
  } catch (const gk::Exception& e) {
    throw Refused{e.message()};
  }
}

// The format of the output: --format's, else that of --output FILE's
// extension. `text_format`: how the error for another extension says to
// write a text file.
const records::Format* OutputFormat(const Options& o, const char* text_format) {
  const records::Layout& p = o.batch_options.layout;
  if (p.output.empty() || o.format_given) return p.format;
  const records::Format* f = records::FormatOfFile(p.output);
  if (!f)
    throw Refused{"--output '" + p.output + "': its extension is none that gkconv writes (" +
                  records::FormatExtensions() + "); say " + text_format + " for a text file"};
  return f;
}

// grid, once every option is known.
void CheckGrid(Options& o, std::vector<std::string>& positional) {
  const records::Layout& p = o.batch_options.layout;
  GridOptions& g = o.grid;
  if (positional.size() != 5)
    throw Refused{"grid takes 4 values (LAT1 LON1 LAT2 LON2, the region's corners in degrees), "
                  "not " + std::to_string(positional.size() - 1)};
  for (int k = 0; k < 4; ++k) g.corners[k] = positional[k + 1];
  if (o.batch || !o.keys.empty() || !o.helmert.empty())
    throw Refused{"grid takes its region from the arguments: no --batch, --keys or --helmert"};
  const records::Format* format = OutputFormat(o, "--format table");
  if ((o.format_given || !p.output.empty()) && !format->wgs84_positions && !format->layer &&
      std::string(format->name) != "table")
    throw Refused{"grid writes --format table (the default), geojson, gpx, kml or a layer"};
  if (format->layer && p.output.empty())
    throw Refused{std::string("--format ") + format->name + " writes a file: say --output FILE" +
                  format->extension};
  if (format->wgs84_positions && !p.settings.datum.wgs84)
    throw Refused{"--format geojson, gpx and kml write WGS 84 positions: add --datum wgs84"};
  g.format = format;
  g.output = p.output;
  g.delimiter = p.delimiter;
  g.settings = p.settings;
  g.request.six = p.zone_type != "3";
  if (o.cm_given && p.central_meridian != "auto") {
    gk::Extended cm;
    if (!gk::TryParseNumber(p.central_meridian, gk::DecimalSeparator, cm))
      throw Refused{"--cm takes the central meridian in degrees, not '" + p.central_meridian + "'"};
    g.request.has_cm = true;
    g.request.central_meridian = cm;
  }
  if (!o.clip.empty()) {
    if (o.clip != "box" && o.clip != "plane")
      throw Refused{"--clip takes box or plane, not '" + o.clip + "'"};
    g.request.clip_plane = o.clip == "plane";
  }
  if (!o.step.empty()) {
    long long km = 0;
    if (!gk::ReadWholeNumber(o.step, 1000, km) || km < 1)
      throw Refused{"--step takes whole kilometres from 1 to 1000, not '" + o.step + "'"};
    g.request.step = km * 1000.0;
  } else {
    g.request.step = 1000;
  }
}

// --keys and --helmert, once the direction is known.
void ReadSystems(Options& o) {
  records::Layout& p = o.batch_options.layout;
  const bool converts = p.direction != records::Direction::Sheet;
  if (!o.keys.empty()) {
    if (!converts) throw Refused{"--keys is for forward and inverse"};
    if (o.cm_given || o.zone_type_given)
      throw Refused{"--keys gives the central meridian and the zone: no --cm or --zone-type"};
    if (p.zone3 || p.zone3_column) throw Refused{"--keys gives the zone: no --zone3"};
    try {
      p.settings.keys = LoadKeys(o.keys);
    } catch (const gk::Exception& e) {
      throw Refused{"--keys " + e.message()};
    }
  }
  if (o.helmert.empty()) {
    if (!o.convention.empty()) throw Refused{"--convention is for --helmert"};
    return;
  }
  if (o.convention.empty())
    throw Refused{"--helmert needs --convention position_vector or coordinate_frame: the two "
                  "turn the rotations in opposite directions (coordinate_frame rotates the axes, "
                  "position_vector the point), so parameters meant for one move points the "
                  "wrong way in the other"};
  constexpr std::pair<const char*, geodesy::RotationConvention> kConventions[] = {
      {"position_vector", geodesy::RotationConvention::PositionVector},
      {"coordinate_frame", geodesy::RotationConvention::CoordinateFrame}};
  geodesy::Helmert h;
  h.convention = OneOf<geodesy::RotationConvention>("--convention", o.convention, kConventions);
  double* parts[7] = {&h.tx, &h.ty, &h.tz, &h.rx, &h.ry, &h.rz, &h.scale_ppm};
  std::size_t at = 0;
  for (int k = 0; k < 7; ++k) {
    const std::size_t end = std::min(o.helmert.find(',', at), o.helmert.size());
    gk::Extended v;
    if (at > o.helmert.size() || !gk::TryParseNumber(o.helmert.substr(at, end - at), '.', v) ||
        !std::isfinite(v))
      throw Refused{"--helmert takes seven numbers with a decimal point, TX,TY,TZ,RX,RY,RZ,DS "
                    "(metres, arc seconds, ppm), not '" + o.helmert + "'"};
    *parts[k] = static_cast<double>(v);
    at = end + 1;
  }
  if (at <= o.helmert.size())
    throw Refused{"--helmert takes seven numbers, TX,TY,TZ,RX,RY,RZ,DS, not '" + o.helmert + "'"};
  NeedTransforms("--helmert");
  if (o.batch_options.datum_given && !p.settings.datum.wgs84)
    throw Refused{"--helmert reaches WGS 84: it cannot go with --datum " + p.settings.datum.name};
  geodesy::Datum d = geodesy::HelmertDatum("wgs84", h, true);
  d.description = "--helmert " + o.helmert + " (" + o.convention + ")";
  p.settings.datum = d;
  o.batch_options.datum_given = true;
}

// A 3-degree zone is said either way on forward, inverse and grid:
// --zone3 CM, or --zone-type 3 --cm CM. Each command's own spelling is what
// it reads on.
void OneSpellingOfThreeDegreeZones(Options& o, const std::string& command) {
  records::Layout& p = o.batch_options.layout;
  if (command == "forward" || command == "grid") {
    if (p.zone3_column)
      throw Refused{"--zone3 column is for inverse: " + command +
                    " reads a point's zone from --columns cm=N,zone=N"};
    if (!p.zone3) return;
    if (o.zone_type_given && p.zone_type != "3")
      throw Refused{"--zone3 is a 3-degree zone: not with --zone-type " + p.zone_type};
    if (o.cm_given && p.central_meridian != p.zone3_cm)
      throw Refused{"--zone3 " + p.zone3_cm + " and --cm " + p.central_meridian +
                    " are two central meridians: say one"};
    p.zone_type = "3";
    p.central_meridian = p.zone3_cm;
    o.zone_type_given = o.cm_given = true;
    p.zone3 = false;
    p.zone3_cm.clear();
  } else if (command == "inverse" && (o.zone_type_given || o.cm_given)) {
    if (p.zone3 || p.zone3_column)
      throw Refused{"say the 3-degree zone once: --zone3 CM, or --zone-type 3 --cm CM"};
    if (!o.zone_type_given || p.zone_type != "3")
      throw Refused{"inverse takes --cm with --zone-type 3 (a 3-degree zone, as --zone3 CM); "
                    "a 6-degree Y carries its zone in its digits"};
    if (!o.cm_given || p.central_meridian == "auto")
      throw Refused{"inverse --zone-type 3 needs --cm CM: 'auto' cannot find the central "
                    "meridian from X and Y"};
    p.zone3 = true;
    p.zone3_cm = p.central_meridian;
    p.zone_type = "6";
    p.central_meridian = "auto";
    o.zone_type_given = o.cm_given = false;
  }
}

// The direction and the number of values, once every option is known.
void CheckPositional(Options& o, std::vector<std::string>& positional) {
  records::Layout& p = o.batch_options.layout;
  if (positional.empty())
    throw Refused{"say a command: forward, inverse, sheet, rezone, fit or grid"};
  OneSpellingOfThreeDegreeZones(o, positional[0]);
  if (!o.output_encoding.empty()) {
    records::Layout& l = o.batch_options.layout;
    if (o.batch_options.cp1251 || l.bom)
      throw Refused{"say the output encoding once: --output-encoding, or --cp1251 or --bom"};
    o.batch_options.cp1251 = Is(o.output_encoding, "cp1251");
    l.bom = Is(o.output_encoding, "utf-8-bom");
  }
  if (positional[0] == "grid") {
    o.command = Options::Command::Grid;
    return CheckGrid(o, positional);
  }
  if (!o.step.empty()) throw Refused{"--step is for grid"};
  if (!o.clip.empty()) throw Refused{"--clip is for grid"};
  if (positional[0] == "rezone" || positional[0] == "fit") {
    o.command = positional[0] == "fit" ? Options::Command::Fit : Options::Command::Rezone;
    return CheckLocalCommand(o, positional);
  }
  for (const std::string* local : {&o.from, &o.to, &o.model, &o.tolerance})
    if (!local->empty()) throw Refused{"--from, --to are for rezone; --model, --tolerance for fit"};
  if (o.drop_outliers) throw Refused{"--drop-outliers is for fit"};
  if (positional[0] == "forward")
    p.direction = records::Direction::Forward;
  else if (positional[0] == "inverse")
    p.direction = records::Direction::Inverse;
  else if (positional[0] == "sheet")
    p.direction = records::Direction::Sheet;
  else
    throw Refused{"unknown command '" + positional[0] +
                  "': say forward, inverse, sheet, rezone, fit or grid"};
  const bool sheet = p.direction == records::Direction::Sheet;
  ReadSystems(o);
  if (p.sheet_scale && !sheet) throw Refused{"--scale is for sheet"};
  if (o.region) {
    if (!sheet || !p.sheet_scale) throw Refused{"--region is for sheet --scale S"};
    if (o.batch) throw Refused{"--region takes its corners from the arguments, not --batch"};
    if (positional.size() != 5)
      throw Refused{"sheet --region takes 4 values (LAT1 LON1 LAT2 LON2), not " +
                    std::to_string(positional.size() - 1)};
  }
  if (sheet && o.batch_options.header) throw Refused{"--header is for forward and inverse"};
  const bool forward = p.direction == records::Direction::Forward;
  o.values.assign(positional.begin() + 1, positional.end());
  if ((p.zone3 || p.zone3_column) && p.direction != records::Direction::Inverse)
    throw Refused{"--zone3 is for inverse"};
  if (p.zone3 && p.zone3_column) throw Refused{"--zone3 takes a central meridian or 'column', not both"};
  CheckDelimiterIsSeparator(p.delimiter, p.skip);
  if (p.output_delimiter && p.output_delimiter == gk::DecimalSeparator)
    throw Refused{std::string("the output delimiter '") + p.output_delimiter +
                  "' is the decimal separator too: say -d with the other one"};
  p.format = OutputFormat(o, "--format");
  if (p.format->layer && !o.jobs_given) {
    // GDAL writes a layer on one thread, and threads converting beside it
    // did not make it faster (bench/layer_jobs.sh, 15 cores, two runs: -j 2
    // took 0.93 to 1.31 times -j 1's seconds, -j 15 0.92 to 1.28; no format
    // was faster in both). -j N still asks for N.
    o.batch_options.jobs = std::min(o.batch_options.jobs, kLayerJobs);
  }
  if (p.format->layer) {
    if (p.output.empty())
      throw Refused{std::string("--format ") + p.format->name + " writes a file: say --output FILE" +
                    p.format->extension};
    if (o.batch_options.cp1251)
      throw Refused{std::string("--cp1251 is for the lines: --format ") + p.format->name +
                    " writes its own encoding"};
    if (p.bom && std::string_view(p.format->name) != "csv")
      throw Refused{std::string("--bom is for text: --format ") + p.format->name +
                    " writes its own encoding (a .csv layer takes it)"};
  }
  if (p.bom && o.batch_options.cp1251)
    throw Refused{"--bom is for UTF-8 output: --cp1251 writes Windows-1251, which has none"};
  if (!p.format->result_lines && o.batch_options.header)
    throw Refused{std::string("--header is for the legacy lines, not --format ") + p.format->name};
  if (p.format->wgs84_positions) {
    // A GIS file's latitudes and longitudes have their datum in its CRS:
    // the run checks it.
    if (!p.settings.datum.wgs84 && !(p.direction != records::Direction::Inverse && BatchIsLayer(o)))
      throw Refused{"--format geojson, gpx and kml write WGS 84 positions: add --datum wgs84 "
                    "(forward then reads WGS 84 latitudes and longitudes; inverse writes them; "
                    "sheet draws the frames in WGS 84)."};
    if (o.batch_options.cp1251)
      throw Refused{"--cp1251 is for the lines: GeoJSON, GPX and KML are UTF-8"};
    if (p.bom) throw Refused{"--bom is for text: GeoJSON, GPX and KML readers take UTF-8 as it is"};
  }
  if (p.output_delimiter && !p.format->delimited)
    throw Refused{"--output-delimiter is for --format table"};
  if (!o.columns.empty()) {
    if (std::string e = records::ReadColumns(o.columns, p.direction, p.columns); !e.empty())
      throw Refused{e};
    p.has_columns = true;
  }
  if (p.zone3 && p.zone3_cm == "auto")
    throw Refused{"--zone3 needs a central meridian: 'auto' cannot find it from X and Y"};
  if (forward && !o.batch && !p.has_columns && !p.settings.keys && (o.cm_given || o.zone_type_given)) {
    // The point's central meridian and zone type from the options, as a
    // batch takes them.
    if (o.values.size() != 2 && o.values.size() != 6)
      throw Refused{"--cm, --zone-type and --zone3 stand for the last two values: give LAT LON "
                    "(or the six fields) without them"};
    o.values.push_back(p.central_meridian);
    o.values.push_back(p.zone_type);
  }
  const std::size_t n = o.values.size();
  if (o.encoding_given && !o.batch) throw Refused{"--encoding is for the --batch input"};
  if (o.batch) {
    if (n > 1) throw Refused{"--batch takes one FILE at most"};
  } else if (p.has_columns) {
    if (n == 0) throw Refused{"--columns names the fields of the values: give them"};
    // A value that no entry names would be dropped without a word.
    for (std::size_t k = 1; k <= n; ++k)
      if (!records::Names(p.columns, static_cast<int>(k)))
        throw Refused{"value " + std::to_string(k) + " ('" + o.values[k - 1] +
                      "') is in no --columns entry: name it there (id=" + std::to_string(k) +
                      " keeps it as the point's ID) or leave it out"};
  } else if (sheet && o.region) {
    // the corners, read by the run
  } else if (sheet) {
    if (n != 1 && n != 2 && n != 6)
      throw Refused{"sheet takes 2 values (LAT LON), 6 (LAT_D LAT_M LAT_S LON_D LON_M LON_S) or "
                    "a sheet's name, not " + std::to_string(n) + " values"};
  } else if (forward && p.settings.keys) {
    if (n != 2 && (n != 6 || p.angle_form == gk::AngleForm::DecimalDegrees))
      throw Refused{"forward --keys takes 6 values (LAT_D LAT_M LAT_S LON_D LON_M LON_S) or 2 "
                    "(LAT LON), not " + std::to_string(n)};
  } else if (forward && p.angle_form == gk::AngleForm::DecimalDegrees && n != 4) {
    throw Refused{"forward --dd takes 4 values (LAT LON CENTRAL_MERIDIAN ZONE_TYPE), not " +
                  std::to_string(n)};
  } else if (forward && n != 8 && n != 4) {
    throw Refused{"forward takes 8 values (LAT_D LAT_M LAT_S LON_D LON_M LON_S "
                  "CENTRAL_MERIDIAN ZONE_TYPE) or 4 (LAT LON CENTRAL_MERIDIAN ZONE_TYPE), not " +
                  std::to_string(n)};
  } else if (!forward && n != 2 && !(n == 3 && p.zone3_column)) {
    throw Refused{"inverse takes 2 values (X Y), not " + std::to_string(n)};
  }
}

}  // namespace

Parsed ParseArguments(int argc, char** argv) {
  Parsed parsed;
  State state{parsed.options, Action::Run, {}};
  parsed.options.batch_options.jobs = DefaultJobs();
  parsed.options.batch_options.progress = isatty(STDERR_FILENO) == 1;
  std::vector<std::string> positional;
  bool options_end = false;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (options_end || arg.size() < 2 || arg[0] != '-' || LooksLikeNumber(arg))
        positional.emplace_back(arg);
      else if (arg == "--")
        options_end = true;
      else
        Apply(state, argc, argv, i);
      // --help and --version answer at once, whatever follows.
      if (state.action != Action::Run) {
        parsed.action = state.action;
        if (!positional.empty() && CommandBit(positional[0])) parsed.command = positional[0];
        return parsed;
      }
    }
    if (!positional.empty() && positional[0] == "help") {
      // gkconv help [COMMAND]
      if (positional.size() > 2 || (positional.size() == 2 && !CommandBit(positional[1])))
        throw Refused{"help takes one of the commands: forward, inverse, sheet, rezone, fit, grid"};
      parsed.action = Action::Help;
      if (positional.size() == 2) parsed.command = positional[1];
      return parsed;
    }
    if (!positional.empty()) parsed.command = positional[0];
    CheckTaken(state, parsed.command);
    CheckPositional(parsed.options, positional);
  } catch (const Refused& refused) {
    parsed.action = Action::UsageError;
    parsed.error = refused.message();
    if (!positional.empty() && CommandBit(positional[0])) parsed.command = positional[0];
  }
  return parsed;
}

namespace {

// The lines of text that `keep` takes, in their order.
template <class Keep>
std::string LinesOf(std::string_view text, Keep keep) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    if (keep(line)) out.append(line).append("\n");
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return out;
}

void AppendOptions(std::string& text, unsigned command) {
  constexpr std::size_t kColumn = 32;
  for (const Option& o : kOptions) {
    if (!(o.commands & command)) continue;
    std::string names = "  ";
    const char* value = o.shown;
    if (o.short_name) {
      names += '-';
      names += o.short_name;
      if (value) names.append(" ").append(value);
      names += ", ";
    }
    names.append("--").append(o.name);
    if (value) names.append(" ").append(value);
    // A name too long for its column has its text on the lines below.
    if (names.size() + 1 > kColumn)
      names.append("\n").append(kColumn, ' ');
    else
      names.resize(kColumn, ' ');
    text += names;
    for (const char* line = o.help; *line;) {
      const char* end = std::strchr(line, '\n');
      if (!end) end = line + std::strlen(line);
      if (line != o.help) text.append(kColumn, ' ');
      text.append(line, end).append("\n");
      line = *end ? end + 1 : end;
    }
  }
}

// One example of each command.
constexpr const char* kExamples[] = {
    "  gkconv forward -d , 51 38 43,9023 24 02 13,1360 21 6\n"
    "      51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207\n",
    "  gkconv inverse -d , 5728374,726 4710198,207\n"
    "      5728374,726 & 4710198,207 & 51 38 43,9024 & 24 2 13,1361\n",
    "  gkconv sheet --scale 100000 55°45′20.87″ 37°37′03.31″\n"
    "      55°45′20.87″  37°37′03.31″  1:100000  N-37-4\n",
    "  gkconv rezone --from zone:7 --to cm:39 6154025.069 7405208.471\n",
    "  gkconv fit --batch common.txt --cm 39 > local.keys\n",
    "  gkconv grid --step 10 55.9 37.4 56 37.6 --datum wgs84 --format kml > grid.kml\n",
};

}  // namespace

std::string HelpText(const std::string& command) {
  const unsigned bit = CommandBit(command);
  if (!bit) {
    std::string text = kUsage;
    text += '\n';
    text += kDescription;
    text += "\nOptions:\n";
    AppendOptions(text, kAll);
    text += '\n';
    text += kNotes;
    return text;
  }
  // Its usage lines, its paragraph of the description, its options.
  const auto names_it = [&](std::string_view line) {
    const std::size_t at = line.find("gkconv ");
    if (at == std::string_view::npos) return false;
    std::string_view words = line.substr(at + 7);
    words = words.substr(0, words.find(' '));
    for (std::string_view rest = words; !rest.empty();) {
      const std::size_t bar = std::min(rest.find('|'), rest.size());
      if (rest.substr(0, bar) == command) return true;
      rest.remove_prefix(std::min(bar + 1, rest.size()));
    }
    return false;
  };
  std::string usage = LinesOf(kUsage, names_it);
  if (usage.starts_with("       ")) usage.replace(0, 7, "Usage: ");
  bool in_paragraph = false;
  const std::string about = LinesOf(kDescription, [&](std::string_view line) {
    if (line.starts_with("  ") && line.size() > 2 && line[2] != ' ')
      in_paragraph = line.substr(2).starts_with(command + " ");
    return in_paragraph;
  });
  std::string text = usage + "\n" + about + "\nOptions:\n";
  AppendOptions(text, bit);
  text += "\nExample:\n";
  for (unsigned k = 0; k < 6; ++k)
    if (bit == 1u << k) text += kExamples[k];
  text += "\nExit status: 0 every point converted; 1 some point failed (or output failed);\n"
          "2 usage error. The whole help: gkconv --help; the manual: man gkconv.\n";
  return text;
}

}  // namespace gkconv
