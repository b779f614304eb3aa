/*
 * Builds the help text, whole or for one command, from constant strings and the option table. A
 * name without a command bit gets the usage, the description, every section of notes and the
 * options under the kAll mask. A known command gets only the usage lines, the description
 * paragraph and the options that belong to it, followed by one example. The usage and description
 * are filtered line by line from the same constants that the whole help prints, so their indents,
 * blanks and line ends steer the selection and must keep their pattern.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "option_table.hpp"

namespace gkconv {

const char* const kVersion = "gkconv (gkcoord) 1.0.0";

// The help of one command picks its lines here by the word after "gkconv ", where a bar separates
// alternatives. Each usage has to stay on one output line, as a continuation without "gkconv "
// would be dropped. Lines after the first are indented by seven blanks, the width of "Usage: ".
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

// A command's paragraph starts with exactly two blanks, its name and another blank, and its
// further lines are indented deeper. The introduction has no indent, so it belongs to no paragraph
// and shows only in the whole help.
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

// Appended unfiltered to the whole help, so its layout is free. The exit statuses at its end are
// stated again in the help of one command, and the two texts have to change together.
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
    "the classic series leaves the millimetre level, and with --datum a point\n"
    "outside the area of use of the datum shift (--helmert: SK-42's own area).\n"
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

// The lines of text that `keep` takes, in their order.
template <class Keep>
std::string LinesOf(std::string_view text, Keep keep) {
  // `keep` is called once for each line, in order, so it may carry state from one line to the
  // next.
  std::string out;
  while (!text.empty()) {
    // Without a further LF, find gives npos, and the minimum makes the last line run to the end of
    // the text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    if (keep(line)) out.append(line).append("\n");
    // The step over the LF is limited to what is left, since removing more than the view holds is
    // undefined. For "ab\ncd" the first step removes 3 characters; the second removes 2, not 3.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return out;
}

// Appends an entry for each option whose command mask shares a bit with `command`, so an option of
// several commands appears under each of them. Entries keep the order of the table.
void AppendOptions(std::string& text, unsigned command) {
  // The help text starts after 32 characters. Names of 31 characters still fit, with one blank
  // after them; at 32 the test below sees 33 > 32 and moves the help to the next line.
  constexpr std::size_t kColumn = 32;
  for (const Option& o : kOptions) {
    if (!(o.commands & command)) continue;
    std::string names = "  ";
    // Null for an option that takes no value. Otherwise it is shown after both names: short name t
    // with value C gives "-t C, " before the long name.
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
    // Writes the help line by line. The first line follows the names directly and the others get
    // the indent. The line end after an entry comes from this loop, so the help text must not be
    // empty.
    for (const char* line = o.help; *line;) {
      const char* end = std::strchr(line, '\n');
      if (!end) end = line + std::strlen(line);
      if (line != o.help) text.append(kColumn, ' ');
      text.append(line, end).append("\n");
      // Steps over an LF, or stays on the closing null, which ends the loop. A help text that ends
      // in an LF therefore adds no empty line.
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
  // Zero selects the whole help; otherwise the bit both filters the options and finds the example.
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
    // Skips the 7 characters of "gkconv " so that the view starts at the command word.
    std::string_view words = line.substr(at + 7);
    words = words.substr(0, words.find(' '));
    // Compares the alternatives one by one and in full, so a name that is only part of another
    // does not match. For "inverse", the words "forward|inverse|sheet" fail on the first piece and
    // match on the second.
    for (std::string_view rest = words; !rest.empty();) {
      const std::size_t bar = std::min(rest.find('|'), rest.size());
      if (rest.substr(0, bar) == command) return true;
      rest.remove_prefix(std::min(bar + 1, rest.size()));
    }
    return false;
  };
  std::string usage = LinesOf(kUsage, names_it);
  // The first line kept for "forward" already has the title. For another command, such as
  // "inverse", the title replaces the seven blanks, and the lines below stay aligned.
  if (usage.starts_with("       ")) usage.replace(0, 7, "Usage: ");
  bool in_paragraph = false;
  // The flag outlives each call: a line with exactly two leading blanks opens a paragraph and sets
  // it, and deeper lines inherit it. For "sheet", the line "  sheet" turns it on, the indented
  // lines keep it on and "  rezone" turns it off. The blank added to the command keeps a longer
  // name from matching.
  const std::string about = LinesOf(kDescription, [&](std::string_view line) {
    if (line.starts_with("  ") && line.size() > 2 && line[2] != ' ')
      in_paragraph = line.substr(2).starts_with(command + " ");
    return in_paragraph;
  });
  std::string text = usage + "\n" + about + "\nOptions:\n";
  AppendOptions(text, bit);
  text += "\nExample:\n";
  // kExamples is ordered by command bit: a bit of 4, which is 1 << 2, takes the third entry. A new
  // command needs its entry at the matching place and a higher bound here.
  for (unsigned k = 0; k < 6; ++k)
    if (bit == 1u << k) text += kExamples[k];
  text += "\nExit status: 0 every point converted; 1 some point failed (or output failed);\n"
          "2 usage error. The whole help: gkconv --help; the manual: man gkconv.\n";
  return text;
}

}  // namespace gkconv
