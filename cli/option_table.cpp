/*
 * Holds the table of command-line options and the helpers that turn an option's text into a
 * setting. Each row carries a small function that the parser in options.cpp calls with the value
 * as soon as it meets the option; it writes through State, or throws Refused when the value is bad
 * by itself. Rules between several options wait until the whole command line is read, so many rows
 * just store the text, and some also set a flag saying that the option was given.
 */
#include "option_table.hpp"

#include <cctype>
#include <cstring>

#include "numtext.hpp"
#include "sheets.hpp"
#include "transforms.hpp"
#include "writer.hpp"

namespace gkconv {

// Option values that name something are matched without regard to case.
bool Is(std::string_view value, std::string_view name) {
  // Only the typed value is lowered, not the name, so a name passed here has to be in lower case
  // already: "CP1251" matches "cp1251", but a name spelled "Tab" could never match.
  if (value.size() != name.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(value[i])) != name[i]) return false;
  // Equal lengths are checked first, so a shortened value such as "utf" does not pass for "utf-8".
  return true;
}

// Called while options are still being read, so a build without the libraries refuses the option
// as a usage error before any input is opened.
void NeedTransforms(const char* what) {
  if (!geodesy::Transforms::Available())
    throw Refused{std::string(what) +
                  " is not in this build of gkconv (built without GeographicLib and PROJ)"};
}

// The bit of a command's name, 0 for none.
unsigned CommandBit(std::string_view name) {
  // The position in kCommands is the bit number, so that array and the kF to kG constants must
  // stay in the same order: "sheet" is at index 2 and gives 1 << 2 = 4, which is kS. A new command
  // also needs this bound and kAll raised.
  for (unsigned k = 0; k < 6; ++k)
    if (name == kCommands[k]) return 1u << k;
  // Zero has no bit in common with any row's command set, so callers can use it as "not a
  // command".
  return 0;
}

namespace {

// The range test against kMaxJobs is the real bound; the larger limit handed to ReadWholeNumber
// just keeps the number small while it is read. What passes lies between 1 and kMaxJobs, so the
// cast to int loses nothing.
int ParseJobs(std::string_view value) {
  long long jobs = 0;
  if (!gk::ReadWholeNumber(value, 1000000, jobs) || jobs < 1 || jobs > kMaxJobs)
    throw Refused{"the number of jobs must be a whole number from 1 to " +
                  std::to_string(kMaxJobs) + ", not '" + std::string(value) + "'"};
  return static_cast<int>(jobs);
}

// Sets a value shared by the whole program, at the moment the option is read. LooksLikeNumber in
// options.cpp consults it, so -d also affects how the arguments after it are told apart: after -d
// ";" the argument "-;5" is a value.
void SetSeparator(std::string_view value) {
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) >= 0x80)
    throw Refused{"the decimal separator must be one ASCII character, not '" + std::string(value) +
                  "'"};
  const char c = value[0];
  if (c < 0x20 || c == 0x7F) throw Refused{"a control character cannot be the decimal separator"};
  // Characters that can already be part of a number or end it (digits, signs, the exponent's
  // letter, blanks) would make a number ambiguous. The comma and the point remain allowed; a clash
  // with the field delimiter is checked once both options are known.
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == ' ' ||
      c == '\t' || c == '#')
    throw Refused{"'" + std::string(value) + "' cannot be the decimal separator"};
  gk::SetDecimalSeparator(c);
}

// The choices are collected from records::Formats(), so a format added there is accepted here and
// listed in the error text without a change to this function.
const records::Format* ReadFormat(std::string_view value) {
  std::vector<std::pair<const char*, const records::Format*>> names;
  for (const records::Format* f : records::Formats()) names.emplace_back(f->name, f);
  return OneOf<const records::Format*>("--format", value, names);
}

// A field delimiter: one character, "tab" for a tab.
char ReadDelimiter(std::string_view option, std::string_view value) {
  // The word has to be tested before the length, which would refuse its three letters. It is also
  // the one way to ask for a tab, since a literal tab character falls under the control characters
  // refused below.
  if (Is(value, "tab")) return '\t';
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) >= 0x80)
    throw Refused{std::string(option) + " is one ASCII character or 'tab', not '" +
                  std::string(value) + "'"};
  const char c = value[0];
  if (c < 0x20 || c == 0x7F) throw Refused{"a control character cannot be " + std::string(option)};
  // A delimiter that can occur inside a plain value would split it: with "-" the field "-51" would
  // become two. A comma passes here even when it is the decimal separator, because -d may still
  // follow; CheckDelimiterIsSeparator decides that later.
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ' || c == '"')
    throw Refused{"'" + std::string(value) + "' cannot be " + std::string(option) +
                  ": digits, signs, blanks and the quote belong to the values"};
  return c;
}

// The names of the known datums: "sk42|wgs84".
const char* DatumNames() {
  // Static, because the option table keeps the bare pointer returned below for the life of the
  // program. The string is built on the first call and not changed afterwards, so that pointer
  // stays valid.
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
  // Static for the same reason as in DatumNames: the table holds a pointer into it.
  static const std::string help = [] {
    std::string text = "sheet: only the sheet of scale 1:S (" + ScaleList() + ")";
    // While more than 54 characters remain, the last blank at or before position line + 54 becomes
    // a line break, so the line before it has at most 54 characters, and the next one starts just
    // after it. This counts on a blank within each such stretch, which the short words and numbers
    // of this text provide.
    for (std::size_t line = 0, blank; text.size() - line > 54; line = blank + 1) {
      blank = text.rfind(' ', line + 54);
      text[blank] = '\n';
    }
    return text;
  }();
  return help.c_str();
}

// The row order is the order of the help text. When an option is repeated, its function simply
// runs again, so for a plain setting the last value wins. The functions capture nothing, which is
// what lets them be stored as plain function pointers.
const Option kOptionTable[] = {
    {"batch", 0, kF|kI|kS|kR|kT, "[FILE]", false,
     "points from FILE, or standard input when FILE is\nabsent or \"-\", one point a line",
     [](State& s, std::string_view) { s.o.batch = true; }},
    {"zone3", 0, kF|kI|kG, "CM|column", true,
     "a 3-degree zone about central meridian CM (as\n--zone-type 3 --cm CM); inverse "
     "\"column\": a third\nfield is its point's 3-degree central meridian",
     [](State& s, std::string_view v) {
       records::Layout& l = s.o.batch_options.layout;
       // The two meanings set different fields, so "--zone3 column" and "--zone3 39" given
       // together leave both set, and the later checks can refuse the pair. The meridian is kept
       // as text because a batch or a point takes it as a field.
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
       // The value alone cannot show that the option was typed, since auto is also the default.
       // With the flag, "--encoding auto" without --batch is refused like any other encoding.
       s.o.encoding_given = true;
     }},
    {"skip", 0, kF|kI|kS|kR|kT, "N", true, "the first N lines of the batch are header rows",
     [](State& s, std::string_view v) {
       // The limit of 9999999 fits easily in an int, which keeps the cast below exact.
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
       // Tells a typed meridian from the default "auto"; the checks between --cm, --zone3 and
       // --keys depend on whether the option was given, not on its text.
       s.o.cm_given = true;
     }},
    {"zone-type", 0, kF|kI|kG, "6|3", true,
     "the zone type of points without one (default: 6);\ninverse: 3 with --cm CM, as --zone3 CM",
     [](State& s, std::string_view v) {
       // Compared and stored as text, because forward later appends it to the point's values as if
       // it had been typed there.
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
       // An empty text is how ReadSystems recognises that --helmert was not given, so "--helmert="
       // has to be refused here or it would be ignored without a word.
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
     "CAD\nlayers: forward in the zone's SK-42 Gauss-Krueger CRS,\ninverse in EPSG:4284 or the "
     "--datum's own),\n.geojson .gpx .kml",
     [](State& s, std::string_view v) {
       // Refused before "-" is mapped to the empty name, because an empty layout.output stands for
       // standard output from here on.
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
       // Strips the ways people group digits, so "1:500 000", "500'000" and "500,000" all become
       // "500000". The result is compared as text with each known scale, which means that other
       // spellings, such as one with a leading zero, do not match.
       std::string digits;
       for (char c : v.starts_with("1:") ? v.substr(2) : v)
         if (c != ' ' && c != '\'' && c != ',') digits += c;
       int scale = 0;
       for (const int known : geodesy::kSheetScales)
         if (digits == std::to_string(known)) scale = known;
       // Zero doubles as "no scale chosen" in the layout, so it must not get past this point as a
       // scale.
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
       // The text is checked now but turned into the cp1251 and bom flags in CheckPositional, so
       // that a clash with --cp1251 or --bom is found in whichever order they were typed.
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
       // Lets an explicit thread count survive: without this flag the checks lower the count to
       // one for a layer.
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
       // The classic formulas need neither library, so only the rigorous choice asks for them.
       if (m == geodesy::Method::Rigorous) NeedTransforms("--method rigorous");
     }},
    {"datum", 0, kF|kI|kS|kG, DatumNames(), true,
     "the datum of the latitudes and longitudes read and\nwritten: sk42 (default), wgs84 by "
     "EPSG:5044 (3 m),\nsk95, gsk2011, pz90.11 through WGS 84 (the man page's\ntable); "
     "X and Y stay SK-42's",
     [](State& s, std::string_view v) {
       // The names and the chosen datum are pointers into the list of KnownDatums(), used after
       // the loop has ended, so that list has to outlive this call. The settings receive their own
       // copy at the end.
       std::vector<std::pair<const char*, const geodesy::Datum*>> names;
       for (const geodesy::Datum& known : geodesy::KnownDatums())
         names.emplace_back(known.name.c_str(), &known);
       const geodesy::Datum& d = *OneOf<const geodesy::Datum*>("--datum", v, names);
       // Set for sk42 too, although it is the default, so that a typed "--datum sk42" beside
       // --helmert is seen as a contradiction.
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

}  // namespace

// The table is filled by function calls during start-up, and the order of start-up between source
// files is not fixed, so another file's static initializer must not read it.
const std::span<const Option> kOptions(kOptionTable);

}  // namespace gkconv
