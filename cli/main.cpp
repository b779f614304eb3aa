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
#include <vector>

#include "conversion.hpp"
#include "errors.hpp"
#include "fpu.hpp"
#include "lines.hpp"
#include "numtext.hpp"
#include "output.hpp"

namespace {

constexpr const char* kVersion = "gkconv (gkcoord) 1.0.0";

constexpr const char* kUsage =
    "Usage: gkconv forward [OPTIONS] LAT_D LAT_M LAT_S LON_D LON_M LON_S CENTRAL_MERIDIAN ZONE_TYPE\n"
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
    "  -h, --help                    this help;  --version  the version\n"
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

enum class Mode { None, Forward, Inverse };

struct Options {
  Mode mode = Mode::None;
  bool batch = false;
  bool header = false;
  bool cp1251 = false;
  bool zone3 = false;
  std::string zone3_cm;
  std::vector<std::string> values;
};

struct UsageError {
  std::string message;
};

std::string Where(long long number) {
  return number > 0 ? "line " + std::to_string(number) + ": " : std::string();
}

void PrintError(std::string_view prefix, const std::string& message) {
  std::string text = "gkconv: ";
  text += prefix;
  text += gk::WithFullStop(message);
  text += '\n';
  (void)!write(STDERR_FILENO, text.data(), text.size());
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
      o.header = true;
    } else if (arg == "--cp1251") {
      o.cp1251 = true;
    } else if (arg == "--zone3") {
      o.zone3 = true;
      o.zone3_cm = value_of(i, arg);
    } else if (arg.starts_with("--zone3=")) {
      o.zone3 = true;
      o.zone3_cm = arg.substr(8);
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
  if (positional[0] == "forward") {
    o.mode = Mode::Forward;
  } else if (positional[0] == "inverse") {
    o.mode = Mode::Inverse;
  } else {
    throw UsageError{"unknown direction '" + positional[0] + "': say forward or inverse"};
  }
  o.values.assign(positional.begin() + 1, positional.end());
  if (o.zone3 && o.mode != Mode::Inverse) throw UsageError{"--zone3 is for inverse"};
  if (o.batch) {
    if (o.values.size() > 1) throw UsageError{"--batch takes one FILE at most"};
  } else if (o.mode == Mode::Forward && o.values.size() != 8) {
    throw UsageError{"forward takes 8 values (LAT_D LAT_M LAT_S LON_D LON_M LON_S "
                     "CENTRAL_MERIDIAN ZONE_TYPE), not " + std::to_string(o.values.size())};
  } else if (o.mode == Mode::Inverse && o.values.size() != 2) {
    throw UsageError{"inverse takes 2 values (X Y), not " + std::to_string(o.values.size())};
  }
  return o;
}

// The conversions as a window runs them: the counter starts at 1 when the
// headers are wanted, and grows with every conversion that did not fail.
class Converter {
 public:
  Converter(const Options& o, gkconv::Output& out)
      : options_(o), out_(out), counter_(o.header ? 1 : 2) {
    line_.reserve(256);
  }

  // Converts one point from its fields; false (and the error reported, with
  // its line number when it is not 0) when it failed.
  bool Point(const std::string_view* f, std::size_t count, long long number) {
    line_.clear();
    try {
      bool has_line = true;
      if (options_.mode == Mode::Forward) {
        if (count != 8) throw FieldCount{count, "8"};
        has_line = gk::AppendForwardLine(line_, {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
      } else if (options_.zone3) {
        if (count != 2) throw FieldCount{count, "2 (X Y)"};
        gk::AppendInverseLine(line_, {f[0], f[1], true, options_.zone3_cm});
      } else {
        if (count != 2 && count != 3) throw FieldCount{count, "2 (X Y) or 3 (X Y CM)"};
        gk::AppendInverseLine(line_, {f[0], f[1], count == 3, count == 3 ? f[2] : ""});
      }
      if (counter_ == 1) {
        out_.Line(options_.mode == Mode::Forward ? gk::kForwardHeader1 : gk::kInverseHeader1);
        out_.Line(options_.mode == Mode::Forward ? gk::kForwardHeader2 : gk::kInverseHeader2);
      }
      if (has_line) out_.Line(line_);
      if (counter_ < 2) ++counter_;
      return true;
    } catch (const FieldCount& e) {
      PrintError(Where(number), "wrong number of fields: " + std::to_string(e.found) + ", expected " +
                            e.expected);
    } catch (const gk::Exception& e) {
      PrintError(Where(number), e.what());
    }
    return false;
  }

 private:
  struct FieldCount {
    std::size_t found;
    const char* expected;
  };
  const Options& options_;
  gkconv::Output& out_;
  std::int32_t counter_;
  std::string line_;
};

int RunBatch(const Options& o, gkconv::Output& out) {
  int fd = STDIN_FILENO;
  std::string name = "standard input";
  if (!o.values.empty() && o.values[0] != "-") {
    name = o.values[0];
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      PrintError("", "cannot open '" + name + "': " + std::strerror(errno));
      return 1;
    }
  }
  Converter converter(o, out);
  gkconv::LineReader reader(fd);
  int status = 0;
  std::string_view line;
  bool too_long;
  std::string_view fields[9];
  try {
    for (long long number = 1; reader.Next(line, too_long); ++number) {
      if (too_long) {
        PrintError(Where(number), "line too long");
        status = 1;
        continue;
      }
      const std::size_t count = gkconv::SplitFields(line, fields, 9);
      if (count == 0 || fields[0].front() == '#') continue;
      if (!converter.Point(fields, count, number)) status = 1;
    }
  } catch (const gkconv::WriteError&) {
    throw;
  } catch (const std::runtime_error& e) {
    PrintError("", "cannot read " + name + ": " + e.what());
    status = 1;
  }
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
    PrintError("", e.message);
    std::fputs(kUsage, stderr);
    std::fputs("Try 'gkconv --help' for more.\n", stderr);
    return 2;
  }
  gkconv::Output out(STDOUT_FILENO, o.cp1251);
  int status = 0;
  try {
    if (o.batch) {
      status = RunBatch(o, out);
    } else {
      std::string_view fields[8];
      for (std::size_t i = 0; i < o.values.size(); ++i) fields[i] = o.values[i];
      Converter converter(o, out);
      if (!converter.Point(fields, o.values.size(), 0)) status = 1;
    }
    out.Flush();
  } catch (const gkconv::WriteError& e) {
    PrintError("", std::string("cannot write the output: ") + e.what());
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is reported as a write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    PrintError("", e.what());
    return 1;
  }
}
