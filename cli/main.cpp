// gkconv: the conversions of gkcoord on the command line, one point from the
// arguments or a whole file of points, line by line.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch.hpp"
#include "conversion.hpp"
#include "errors.hpp"
#include "fpu.hpp"
#include "geodesy.hpp"
#include "numtext.hpp"
#include "output.hpp"

namespace {

constexpr const char* kVersion = "gkconv (gkcoord) 1.0.0";

constexpr const char* kUsage =
    "Usage: gkconv forward [OPTIONS] LAT_D LAT_M LAT_S LON_D LON_M LON_S CENTRAL_MERIDIAN "
    "ZONE_TYPE\n"
    "       gkconv forward --dd [OPTIONS] LAT LON CENTRAL_MERIDIAN ZONE_TYPE\n"
    "       gkconv inverse [OPTIONS] X Y                 6-degree zone (zone digits inside Y)\n"
    "       gkconv inverse [OPTIONS] --zone3 CM X Y      3-degree zone about central meridian CM\n"
    "       gkconv forward|inverse [OPTIONS] --batch [FILE]\n";

constexpr const char* kHelp =
    "Converts points between geographic coordinates (degrees, minutes, seconds) and\n"
    "Gauss-Krueger plane coordinates X, Y (metres) on the Krasovsky ellipsoid, by the\n"
    "classic closed formulas, digit for digit as gkcoord's result log writes them.\n"
    "\n"
    "  forward   latitude and longitude to X and Y. ZONE_TYPE \"6\": 6-degree zone, the\n"
    "            zone number (CENTRAL_MERIDIAN + 3) / 6 and Y with 500000 m false\n"
    "            easting; \"3\": 3-degree zone, plain Y; any other text: no result line.\n"
    "  inverse   X and Y to latitude and longitude.\n"
    "\n"
    "Options:\n"
    "  --batch [FILE]                points from FILE, or standard input when FILE is\n"
    "                                absent or \"-\", one point a line\n"
    "  --zone3 CM                    inverse: a 3-degree zone about central meridian CM\n"
    "  -d C, --decimal-separator C   the decimal separator, one character; default: the\n"
    "                                locale's decimal point, \".\" when that is not one byte\n"
    "  --header                      the two header lines first, as a window's first\n"
    "                                successful computation writes them\n"
    "  --cp1251                      Windows-1251 with CR LF line ends: byte for byte what\n"
    "                                a saved result log holds\n"
    "  -j N, --jobs N                threads for --batch (default: all cores); the output\n"
    "                                is the same for every N\n"
    "  --method classic|rigorous     classic (default): the classic closed formulas, digit\n"
    "                                for digit; rigorous: transverse Mercator on the\n"
    "                                Krasovsky ellipsoid (GeographicLib), to the millimetre\n"
    "  --datum sk42|wgs84            the datum of the latitudes and longitudes read and\n"
    "                                written: sk42 (default, Pulkovo 1942) or wgs84, by\n"
    "                                PROJ's EPSG:5044 \"Pulkovo 1942 to WGS 84 (20)\"\n"
    "                                (GOST R 51794-2008, accurate to 3 m, Russia onshore)\n"
    "  --dd                          latitude and longitude in decimal degrees, one field\n"
    "                                each (forward: LAT LON CM ZONE_TYPE); inverse writes\n"
    "                                them with 8 decimals\n"
    "  -h, --help                    this help;  --version  the version\n"
    "\n"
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

struct Options {
  gkconv::BatchOptions batch_options;
  bool batch = false;
  std::vector<std::string> values;
};

struct UsageError {
  std::string message;
};

void PrintError(const std::string& message) {
  const std::string text = gkconv::ErrorLine("", message);
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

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
    throw UsageError{"the number of jobs must be a whole number from 1 to 1024, not '" +
                     std::string(value) + "'"};
  return jobs;
}

// An argument that starts like a number ("-51", "-,5", "-.5") is a value.
bool LooksLikeNumber(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  const char c = arg[1];
  return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == gk::DecimalSeparator;
}

void SetSeparator(std::string_view value) {
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) >= 0x80)
    throw UsageError{"the decimal separator must be one ASCII character, not '" +
                     std::string(value) + "'"};
  const char c = value[0];
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == ' ' ||
      c == '\t' || c == '#')
    throw UsageError{"'" + std::string(value) + "' cannot be the decimal separator"};
  gk::DecimalSeparator = c;
}

Options ParseArguments(int argc, char** argv) {
  Options o;
  gkconv::BatchOptions& b = o.batch_options;
  gkconv::PointOptions& p = b.point;
  b.jobs = DefaultJobs();
  std::vector<std::string> positional;
  bool options_end = false;
  auto value_of = [&](int& i, std::string_view name) -> std::string {
    if (i + 1 >= argc) throw UsageError{"option '" + std::string(name) + "' needs a value"};
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-' || LooksLikeNumber(arg)) {
      positional.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    } else if (arg == "--version") {
      std::puts(kVersion);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    } else if (arg == "--batch") {
      o.batch = true;
    } else if (arg == "--header") {
      b.header = true;
    } else if (arg == "--cp1251") {
      b.cp1251 = true;
    } else if (arg == "--zone3") {
      p.zone3 = true;
      p.zone3_cm = value_of(i, arg);
    } else if (arg.starts_with("--zone3=")) {
      p.zone3 = true;
      p.zone3_cm = arg.substr(8);
    } else if (arg == "-j" || arg == "--jobs") {
      b.jobs = ParseJobs(value_of(i, arg));
    } else if (arg.starts_with("--jobs=")) {
      b.jobs = ParseJobs(arg.substr(7));
    } else if (arg.starts_with("-j")) {
      b.jobs = ParseJobs(arg.substr(2));
    } else if (arg == "--method" || arg.starts_with("--method=")) {
      const std::string v = arg == "--method" ? value_of(i, arg) : std::string(arg.substr(9));
      if (v == "classic")
        p.method = gkconv::Method::Classic;
      else if (v == "rigorous")
        p.method = gkconv::Method::Rigorous;
      else
        throw UsageError{"--method is classic or rigorous, not '" + v + "'"};
    } else if (arg == "--datum" || arg.starts_with("--datum=")) {
      const std::string v = arg == "--datum" ? value_of(i, arg) : std::string(arg.substr(8));
      if (v == "sk42")
        p.datum = gkconv::Datum::SK42;
      else if (v == "wgs84")
        p.datum = gkconv::Datum::WGS84;
      else
        throw UsageError{"--datum is sk42 or wgs84, not '" + v + "'"};
    } else if (arg == "--dd") {
      p.decimal_degrees = true;
    } else if (arg == "-d" || arg == "--decimal-separator") {
      SetSeparator(value_of(i, arg));
    } else if (arg.starts_with("--decimal-separator=")) {
      SetSeparator(arg.substr(20));
    } else if (arg.starts_with("-d") && arg.size() == 3) {
      SetSeparator(arg.substr(2));
    } else {
      throw UsageError{"unknown option '" + std::string(arg) + "'"};
    }
  }
  if (positional.empty()) throw UsageError{"say forward or inverse"};
  bool forward = true;
  if (positional[0] == "forward") {
    p.direction = gkconv::Direction::Forward;
  } else if (positional[0] == "inverse") {
    p.direction = gkconv::Direction::Inverse;
    forward = false;
  } else {
    throw UsageError{"unknown direction '" + positional[0] + "': say forward or inverse"};
  }
  o.values.assign(positional.begin() + 1, positional.end());
  if (p.zone3 && forward) throw UsageError{"--zone3 is for inverse"};
  if (p.zone3 && p.zone3_cm == "auto")
    throw UsageError{"--zone3 needs a central meridian: 'auto' cannot find it from X and Y"};
  const std::size_t forward_values = p.decimal_degrees ? 4 : 8;
  if (o.batch) {
    if (o.values.size() > 1) throw UsageError{"--batch takes one FILE at most"};
  } else if (forward && o.values.size() != forward_values) {
    throw UsageError{
        p.decimal_degrees
            ? "forward --dd takes 4 values (LAT LON CENTRAL_MERIDIAN ZONE_TYPE), not " +
                  std::to_string(o.values.size())
            : "forward takes 8 values (LAT_D LAT_M LAT_S LON_D LON_M LON_S "
              "CENTRAL_MERIDIAN ZONE_TYPE), not " +
                  std::to_string(o.values.size())};
  } else if (!forward && o.values.size() != 2) {
    throw UsageError{"inverse takes 2 values (X Y), not " + std::to_string(o.values.size())};
  }
  return o;
}

int RunOne(const Options& o) {
  std::string_view fields[8];
  for (std::size_t i = 0; i < o.values.size(); ++i) fields[i] = o.values[i];
  const gkconv::BatchOptions& b = o.batch_options;
  std::string line;
  gkconv::Geodesy geodesy;
  gkconv::PointResult result;
  gkconv::ConvertPoint(b.point, fields, o.values.size(), line, geodesy, result);
  if (!result.warning.empty()) PrintError("warning: " + result.warning);
  if (!result.ok) {
    PrintError(result.error);
    return 1;
  }
  const gkconv::LineEncoder encoder(b.cp1251);
  gkconv::Output out(STDOUT_FILENO);
  if (b.header) {
    encoder.Append(out.Buffer(), gkconv::HeaderLine(b.point.direction, 1));
    encoder.Append(out.Buffer(), gkconv::HeaderLine(b.point.direction, 2));
  }
  if (result.has_line) encoder.Append(out.Buffer(), line);
  out.Flush();
  return 0;
}

int RunBatch(const Options& o) {
  int fd = STDIN_FILENO;
  std::string name = "standard input";
  if (!o.values.empty() && o.values[0] != "-") {
    name = o.values[0];
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      PrintError("cannot open '" + name + "': " + std::strerror(errno));
      return 1;
    }
  }
  const int status = gkconv::RunBatch(fd, name, o.batch_options);
  if (fd != STDIN_FILENO) close(fd);
  return status;
}

int Run(int argc, char** argv) {
  gk::InitNumericEnvironment();
  gk::LoadDecimalSeparator();
  Options o;
  try {
    o = ParseArguments(argc, argv);
  } catch (const UsageError& e) {
    PrintError(e.message);
    std::fputs(kUsage, stderr);
    std::fputs("Try 'gkconv --help' for more.\n", stderr);
    return 2;
  }
  try {
    return o.batch ? RunBatch(o) : RunOne(o);
  } catch (const gkconv::WriteError& e) {
    PrintError(std::string("cannot write the output: ") + e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is reported as a write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}
