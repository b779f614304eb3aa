#pragma once
// gkconv's command line: one table of options, one matcher for its forms
// (--name VALUE, --name=VALUE, -x VALUE, -xVALUE), and the help text made
// from the same table.

#include <string>
#include <vector>

#include "batch.hpp"
#include "grid_command.hpp"
#include "local.hpp"

namespace gkconv {

struct Options {
  BatchOptions batch_options;
  bool batch = false;
  bool encoding_given = false;
  bool format_given = false;
  std::string columns;  // the --columns LIST, read once the direction is known
  std::vector<std::string> values;  // the positional arguments after the direction
  // rezone and fit, which read their own tables.
  enum class Command { Convert, Rezone, Fit, Grid } command = Command::Convert;
  RezoneOptions rezone;
  FitOptions fit;
  GridOptions grid;
  std::string step;  // grid --step KM, as typed
  std::string clip;  // grid --clip box|plane, as typed
  // As typed, read once the command is known.
  std::string keys, helmert, convention, from, to, model, tolerance;
  bool drop_outliers = false;
  bool cm_given = false, zone_type_given = false, jobs_given = false;
  std::string output_encoding;  // --output-encoding, as typed
  // sheet --region: the values are two corners, LAT1 LON1 LAT2 LON2.
  bool region = false;
};

enum class Action { Run, Help, Version, UsageError };

struct Parsed {
  Action action = Action::Run;
  Options options;
  std::string error;    // the message of a usage error
  std::string command;  // the command named (forward, ..., grid), or ""
};

// Reads the arguments. The decimal separator, a global of the number texts,
// is set as the option is read.
Parsed ParseArguments(int argc, char** argv);

extern const char* const kVersion;
extern const char* const kUsage;
// The usage lines, the description, every option of the table and the
// notes; for a command (forward, ..., grid), its usage, its description,
// its options and an example.
std::string HelpText(const std::string& command = "");

}  // namespace gkconv
