#include "options.hpp"

#include <cstring>
#include <string_view>
#include <thread>

#include "numtext.hpp"
#include "transforms.hpp"

namespace gkconv {

const char* const kVersion = "gkconv (gkcoord) 1.0.0";

const char* const kUsage =
    "Usage: gkconv forward [OPTIONS] LAT_D LAT_M LAT_S LON_D LON_M LON_S CENTRAL_MERIDIAN "
    "ZONE_TYPE\n"
    "       gkconv forward --dd [OPTIONS] LAT LON CENTRAL_MERIDIAN ZONE_TYPE\n"
    "       gkconv inverse [OPTIONS] X Y                 6-degree zone (zone digits inside Y)\n"
    "       gkconv inverse [OPTIONS] --zone3 CM X Y      3-degree zone about central meridian CM\n"
    "       gkconv forward|inverse [OPTIONS] --batch [FILE]\n";

namespace {

constexpr const char* kDescription =
    "Converts points between geographic coordinates (degrees, minutes, seconds) and\n"
    "Gauss-Krueger plane coordinates X, Y (metres) on the Krasovsky ellipsoid, by the\n"
    "classic closed formulas, digit for digit as gkcoord's result log writes them.\n"
    "\n"
    "  forward   latitude and longitude to X and Y. ZONE_TYPE \"6\": 6-degree zone, the\n"
    "            zone number (CENTRAL_MERIDIAN + 3) / 6 and Y with 500000 m false\n"
    "            easting; \"3\": 3-degree zone, plain Y; any other text: no result line.\n"
    "  inverse   X and Y to latitude and longitude.\n";

constexpr const char* kNotes =
    "CENTRAL_MERIDIAN \"auto\" takes the zone that holds the point: 6n - 3 with\n"
    "n = floor(L / 6) + 1 in a 6-degree zone, the nearest multiple of 3 in a 3-degree\n"
    "zone. Warnings, which change nothing, go to standard error: a 6-degree Y without\n"
    "zone digits, and a point more than 4.5 degrees from its central meridian, where\n"
    "the classic series leaves the millimetre level.\n"
    "\n"
    "Options may stand anywhere; an argument that reads as a number (\"-51\", \"-,5\")\n"
    "is a value, never an option; \"--\" ends the options.\n"
    "\n"
    "Batch lines: fields separated by blanks or tabs; LF or CR LF line ends; empty\n"
    "lines and lines starting with \"#\" are skipped. forward: the 8 values in the\n"
    "order above. inverse: \"X Y\" (6-degree zone) or \"X Y CM\" (3-degree zone about\n"
    "CM); with --zone3 CM every line is \"X Y\". A bad line is reported on standard\n"
    "error with its number and the batch goes on.\n"
    "\n"
    "Examples:\n"
    "  gkconv forward -d , 51 38 43,9023 24 02 13,1360 21 6\n"
    "      51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207\n"
    "  gkconv inverse -d , 5728374,726 4710198,207\n"
    "      5728374,726 & 4710198,207 & 51 38 43,9024 & 24 2 13,1361\n"
    "  gkconv forward --batch points.txt --header --cp1251 > log.txt\n"
    "\n"
    "Exit status: 0 every point converted; 1 some point failed (or output failed);\n"
    "2 usage error.\n";

// A usage error found while applying an option.
struct Refused {
  std::string message;
};

// What the parse collects besides the options themselves.
struct State {
  Options& o;
  Action action = Action::Run;
};

int ParseJobs(std::string_view value) {
  int jobs = 0;
  for (char c : value) {
    if (c < '0' || c > '9' || jobs > 10000) {
      jobs = 0;
      break;
    }
    jobs = jobs * 10 + (c - '0');
  }
  if (jobs < 1 || jobs > 1024)
    throw Refused{"the number of jobs must be a whole number from 1 to 1024, not '" +
                  std::string(value) + "'"};
  return jobs;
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
  gk::DecimalSeparator = c;
}

void NeedTransforms(const char* what) {
  if (!geodesy::Transforms::Available())
    throw Refused{std::string(what) +
                  " is not in this build of gkconv (built without GeographicLib and PROJ)"};
}

// One option: its names, the value it takes (nullptr: none), what --help
// says of it and what it sets.
struct Option {
  const char* name;        // long name, without "--"
  char short_name;         // or 0
  const char* shown;       // what --help shows after the name, or nullptr
  bool takes_value;        // whether that is the option's value
  const char* help;        // lines of help, '\n' between them
  void (*apply)(State&, std::string_view value);
};

const Option kOptions[] = {
    {"batch", 0, "[FILE]", false,
     "points from FILE, or standard input when FILE is\nabsent or \"-\", one point a line",
     [](State& s, std::string_view) { s.o.batch = true; }},
    {"zone3", 0, "CM", true, "inverse: a 3-degree zone about central meridian CM",
     [](State& s, std::string_view v) {
       s.o.batch_options.layout.zone3 = true;
       s.o.batch_options.layout.zone3_cm = v;
     }},
    {"decimal-separator", 'd', "C", true,
     "the decimal separator, one character; default: the\nlocale's decimal point, \".\" when "
     "that is not one byte",
     [](State&, std::string_view v) { SetSeparator(v); }},
    {"header", 0, nullptr, false,
     "the two header lines first, as a window's first\nsuccessful computation writes them",
     [](State& s, std::string_view) { s.o.batch_options.header = true; }},
    {"cp1251", 0, nullptr, false,
     "Windows-1251 with CR LF line ends: byte for byte what\na saved result log holds",
     [](State& s, std::string_view) { s.o.batch_options.cp1251 = true; }},
    {"jobs", 'j', "N", true,
     "threads for --batch (default: all cores); the output\nis the same for every N",
     [](State& s, std::string_view v) { s.o.batch_options.jobs = ParseJobs(v); }},
    {"method", 0, "classic|rigorous", true,
     "classic (default): the classic closed formulas, digit\nfor digit; rigorous: transverse "
     "Mercator on the\nKrasovsky ellipsoid (GeographicLib), to the millimetre",
     [](State& s, std::string_view v) {
       geodesy::Method& m = s.o.batch_options.layout.settings.method;
       if (v == "classic") {
         m = geodesy::Method::Classic;
       } else if (v == "rigorous") {
         NeedTransforms("--method rigorous");
         m = geodesy::Method::Rigorous;
       } else {
         throw Refused{"--method is classic or rigorous, not '" + std::string(v) + "'"};
       }
     }},
    {"datum", 0, "sk42|wgs84", true,
     "the datum of the latitudes and longitudes read and\nwritten: sk42 (default, Pulkovo 1942) "
     "or wgs84, by\nPROJ's EPSG:5044 \"Pulkovo 1942 to WGS 84 (20)\"\n(GOST R 51794-2008, "
     "accurate to 3 m, Russia onshore)",
     [](State& s, std::string_view v) {
       geodesy::Datum& d = s.o.batch_options.layout.settings.datum;
       if (v == "sk42") {
         d = geodesy::Datum::SK42;
       } else if (v == "wgs84") {
         NeedTransforms("--datum wgs84");
         d = geodesy::Datum::WGS84;
       } else {
         throw Refused{"--datum is sk42 or wgs84, not '" + std::string(v) + "'"};
       }
     }},
    {"dd", 0, nullptr, false,
     "latitude and longitude in decimal degrees, one field\neach (forward: LAT LON CM "
     "ZONE_TYPE); inverse writes\nthem with 8 decimals",
     [](State& s, std::string_view) { s.o.batch_options.layout.decimal_degrees = true; }},
    {"help", 'h', nullptr, false, "this help",
     [](State& s, std::string_view) { s.action = Action::Help; }},
    {"version", 0, nullptr, false, "the version",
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
}

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

// The direction and the number of values, once every option is known.
void CheckPositional(Options& o, std::vector<std::string>& positional) {
  records::Layout& p = o.batch_options.layout;
  if (positional.empty()) throw Refused{"say forward or inverse"};
  if (positional[0] == "forward")
    p.direction = records::Direction::Forward;
  else if (positional[0] == "inverse")
    p.direction = records::Direction::Inverse;
  else
    throw Refused{"unknown direction '" + positional[0] + "': say forward or inverse"};
  const bool forward = p.direction == records::Direction::Forward;
  o.values.assign(positional.begin() + 1, positional.end());
  if (p.zone3 && forward) throw Refused{"--zone3 is for inverse"};
  if (p.zone3 && p.zone3_cm == "auto")
    throw Refused{"--zone3 needs a central meridian: 'auto' cannot find it from X and Y"};
  const std::size_t forward_values = p.decimal_degrees ? 4 : 8;
  if (o.batch) {
    if (o.values.size() > 1) throw Refused{"--batch takes one FILE at most"};
  } else if (forward && o.values.size() != forward_values) {
    throw Refused{p.decimal_degrees
                      ? "forward --dd takes 4 values (LAT LON CENTRAL_MERIDIAN ZONE_TYPE), not " +
                            std::to_string(o.values.size())
                      : "forward takes 8 values (LAT_D LAT_M LAT_S LON_D LON_M LON_S "
                        "CENTRAL_MERIDIAN ZONE_TYPE), not " +
                            std::to_string(o.values.size())};
  } else if (!forward && o.values.size() != 2) {
    throw Refused{"inverse takes 2 values (X Y), not " + std::to_string(o.values.size())};
  }
}

}  // namespace

Parsed ParseArguments(int argc, char** argv) {
  Parsed parsed;
  State state{parsed.options};
  parsed.options.batch_options.jobs = DefaultJobs();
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
        return parsed;
      }
    }
    CheckPositional(parsed.options, positional);
  } catch (const Refused& refused) {
    parsed.action = Action::UsageError;
    parsed.error = refused.message;
  }
  return parsed;
}

std::string HelpText() {
  constexpr std::size_t kColumn = 32;
  std::string text = kUsage;
  text += '\n';
  text += kDescription;
  text += "\nOptions:\n";
  for (const Option& o : kOptions) {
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
    names.resize(std::max(names.size() + 1, kColumn), ' ');
    text += names;
    for (const char* line = o.help; *line;) {
      const char* end = std::strchr(line, '\n');
      if (!end) end = line + std::strlen(line);
      if (line != o.help) text.append(kColumn, ' ');
      text.append(line, end).append("\n");
      line = *end ? end + 1 : end;
    }
  }
  text += '\n';
  text += kNotes;
  return text;
}

}  // namespace gkconv
