/*
 * Turns the command line into a Parsed: an action, the options for it, and an error text when
 * something is wrong. ParseArguments walks the arguments once, collecting plain words and letting
 * Apply run each option's function from the table. Then CheckTaken compares the options with the
 * command, and CheckPositional reconciles them and hands grid, rezone and fit to checks of their
 * own. The order matters, because a later check relies on fields that an earlier one has
 * rewritten. Failures travel as Refused, which ParseArguments turns into a usage error.
 */
#include "options.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "layer_input.hpp"
#include "numtext.hpp"
#include "option_table.hpp"
#include "sheets.hpp"
#include "transforms.hpp"
#include "writer.hpp"

namespace gkconv {

namespace {

// Whether the --batch FILE is a GIS file, which says its own datum.
bool BatchIsLayer(const Options& o) {
  // Standard input is left alone, since bytes read here to recognise the format would be lost to
  // the run. The test uses o.values, so it has to be called after the positional words are copied
  // there.
  if (!o.batch || o.values.size() != 1 || o.values[0] == "-") return false;
  const int fd = open(o.values[0].c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened counts as no GIS file, so the caller then asks for --datum wgs84.
  if (fd < 0) return false;
  const bool layer = *records::LayerKind(fd) != '\0';
  close(fd);
  return layer;
}

// An argument that starts like a number ("-51", "-,5", "-.5") is a value.
bool LooksLikeNumber(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  const char c = arg[1];
  // The separator is the one in force at this moment, so a -d has to stand before a negative value
  // that begins with an unusual separator. It also follows that no short option can be a digit, a
  // point or a comma.
  return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == gk::DecimalSeparator;
}

// Matches arg (and, for a value given apart, the next argument) against the
// table and applies the option.
void Apply(State& state, int argc, char** argv, int& i) {
  // The caller guarantees at least two characters, the first a "-", so arg[1] can be read below.
  // The index i moves forward by one when the value is the next argument, which keeps the caller's
  // loop from reading that value again.
  const std::string_view arg = argv[i];
  const Option* option = nullptr;
  std::string_view value;
  bool has_value = false;
  if (arg.starts_with("--")) {
    const std::string_view body = arg.substr(2);
    // Only the first "=" splits, so "--columns=lat=1,lon=2" gives the name "columns" and the value
    // "lat=1,lon=2". Without one, find returns npos and substr takes the whole body as the name.
    // Long names must match exactly; abbreviations are not accepted.
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    for (const Option& o : kOptions)
      if (name == o.name) option = &o;
    if (option && eq != std::string_view::npos) {
      if (!option->takes_value)
        throw Refused{"option '--" + std::string(name) + "' takes no value"};
      value = body.substr(eq + 1);
      // Set even when nothing follows the "=", so "--output=" passes an empty value to the option
      // instead of swallowing the next argument.
      has_value = true;
    }
  } else {
    for (const Option& o : kOptions)
      if (o.short_name && arg[1] == o.short_name) option = &o;
    // A short option may have its value attached: "-j4" gives "4". There is no "=" form here and
    // short options cannot be bundled, so everything after the letter belongs to the value.
    if (option && arg.size() > 2) {
      if (!option->takes_value) option = nullptr;  // "-hx" is no option of ours
      value = arg.substr(2);
      has_value = true;
    }
  }
  if (!option) throw Refused{"unknown option '" + std::string(arg) + "'"};
  if (option->takes_value && !has_value) {
    if (i + 1 >= argc) throw Refused{"option '" + std::string(arg) + "' needs a value"};
    // The next argument is taken whatever it looks like, which is what allows "--cm -5" and
    // "--output -", but also means that a forgotten value consumes the option after it.
    value = argv[++i];
  }
  option->apply(state, value);
  // Recorded as typed for the error in CheckTaken, without a value joined by "=": "--zone3=39" is
  // kept as "--zone3". It comes after apply, so an option whose value was refused is not recorded.
  state.given.emplace_back(option, std::string(arg.substr(0, arg.find('='))));
}

// The options a command takes, for its errors: "--batch, --columns, ...".
std::string OptionsOf(unsigned command) {
  // Options that all commands take are left out, since they say nothing about the command in
  // question.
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
  // The first unsuitable option in typing order is the one reported. For example, "grid --batch"
  // fails because the set of --batch lacks the bit kG.
  for (const auto& [option, typed] : state.given)
    if (!(option->commands & command))
      throw Refused{name + " does not take " + typed + ": its options are " + OptionsOf(command)};
}

// The conversion threads of a run that writes a layer, unless -j says.
constexpr int kLayerJobs = 1;

// hardware_concurrency may return 0 when the number of cores is unknown, and a run needs at least
// one thread. The upper bound is the same one that --jobs accepts.
int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : std::min(static_cast<int>(cores), kMaxJobs);
}

// A delimiter that is the decimal separator too (-t , -d ,: a spreadsheet's
// export in a Russian locale) holds numbers with a decimal comma in quotes;
// a record is checked against its header's field count, which finds one
// that is not quoted.
void CheckDelimiterIsSeparator(char delimiter, int skip) {
  // A zero delimiter means fields separated by blanks, which cannot clash. A skipped line counts
  // as the header row that records are compared with, so any --skip above 0 is enough to allow the
  // pair.
  if (!delimiter || delimiter != gk::DecimalSeparator || skip > 0) return;
  throw Refused{std::string("the delimiter '") + delimiter +
                "' is the decimal separator too: its numbers with a decimal comma are in "
                "quotes, and their records are counted against a header row: say --skip N "
                "(N the header's line), or -d with the other separator"};
}

// rezone and fit, once every option is known.
void CheckLocalCommand(Options& o, std::vector<std::string>& positional) {
  // Expects positional[0] to be "rezone" or "fit" and o.command to be set to match. The shared
  // input settings are gathered first, then copied into the options of the one command that runs.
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
    // In batch mode the one word is a file name, not a coordinate, so it moves to in.file and the
    // values are left empty. With no word, in.file keeps its default.
    in.values.clear();
  }
  if (!p.output.empty() || (o.format_given && o.command == Options::Command::Fit))
    throw Refused{positional[0] + " writes to standard output: no --output or --format"};
  // ReadPlaneSystem and other helpers in here report trouble as gk::Exception, which
  // ParseArguments does not catch. The handlers at the end turn those into Refused, so a bad
  // system or keys file is a usage error as well.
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
        // Two formats get past the test above, so anything but legacy here is the table.
        r.table = p.format != &records::kLegacyFormat;
      }
      // ReadNamedColumns returns an error text, empty on success, and fills the variables whose
      // addresses are listed in the same order as the names. A column left at 0 was not named.
      if (!o.columns.empty())
        if (std::string e = ReadNamedColumns(o.columns, {"id", "x", "y"}, {&r.id, &r.x, &r.y});
            !e.empty())
          throw Refused{e};
      // Naming neither is fine, for example with "id=3" alone, but one coordinate without the
      // other cannot describe a point.
      if ((r.x == 0) != (r.y == 0)) throw Refused{"--columns names both x= and y="};
      // The count is fixed at two only when the values stand in their default places; with named
      // columns there may be others around them.
      if (!in.batch && !r.x && in.values.size() != 2)
        throw Refused{"rezone takes 2 values (X Y), not " + std::to_string(in.values.size())};
      return;
    }
    FitOptions& f = o.fit;
    f.input = in;
    // A fit needs several points known in both systems, and the arguments have no form for that.
    if (!in.batch) throw Refused{"fit reads its common points from --batch FILE"};
    if (!o.model.empty()) {
      constexpr std::pair<const char*, geodesy::FitModel> kModels[] = {
          {"similarity", geodesy::FitModel::Similarity}, {"affine", geodesy::FitModel::Affine}};
      f.model = OneOf<geodesy::FitModel>("--model", o.model, kModels);
    }
    if (!o.tolerance.empty()) {
      gk::Extended t;
      // Always read with a decimal point, whatever -d says, since this is an option and not data.
      // The test is written as !(t > 0) so that a NaN is refused together with zero and negative
      // numbers.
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
        // Called for its exception alone: the result is dropped, and a meridian it rejects is
        // reported now, with the option's name, instead of during the run.
        geodesy::ZoneMeridian(degrees, false);
      } catch (const gk::Exception& e) {
        throw Refused{"--cm '" + p.central_meridian + "': " + e.message()};
      }
      // The text is passed on, not the number parsed above, because the keys are to hold the
      // meridian as it was written.
      f.cm = p.central_meridian;
    }
    if (!o.columns.empty()) {
      // The names differ by case here: X, Y and x, y are two coordinate pairs of the same point,
      // so all four are required once --columns is used, while id stays optional.
      if (std::string e = ReadNamedColumns(o.columns, {"id", "X", "Y", "x", "y"},
                                           {&f.id, &f.X, &f.Y, &f.x, &f.y});
          !e.empty())
        throw Refused{e};
      if (!f.X || !f.Y || !f.x || !f.y) throw Refused{"--columns names X=, Y=, x= and y="};
    }
  } catch (const Refused&) {
    // Refused derives from gk::Exception, so without this handler the next one would catch it too
    // and wrap it a second time.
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
  // A given --format wins over the extension, so "--format table --output points.gpkg" writes a
  // table. With neither option this is the layout's default format.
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
  // The command itself is positional[0], hence five words for four corners. They are kept as text
  // in the order typed.
  if (positional.size() != 5)
    throw Refused{"grid takes 4 values (LAT1 LON1 LAT2 LON2, the region's corners in degrees), "
                  "not " + std::to_string(positional.size() - 1)};
  for (int k = 0; k < 4; ++k) g.corners[k] = positional[k + 1];
  if (o.batch || !o.keys.empty() || !o.helmert.empty())
    throw Refused{"grid takes its region from the arguments: no --batch, --keys or --helmert"};
  const records::Format* format = OutputFormat(o, "--format table");
  // Tested only if a format or a file was chosen: with neither, the layout's default is passed on
  // untested, and naming that same format explicitly would be refused here.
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
  // A --zone3 CM has already been rewritten as zone type "3" with its meridian by
  // OneSpellingOfThreeDegreeZones, so these two fields are enough to describe the zone.
  g.request.six = p.zone_type != "3";
  // With "auto", or without --cm, has_cm is left as it was and no meridian is fixed here.
  if (o.cm_given && p.central_meridian != "auto") {
    gk::Extended cm;
    // Unlike --tolerance, this number follows the decimal separator chosen with -d.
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
    // The option counts kilometres and the request holds metres: "--step 5" gives 5000, and the
    // default below is one kilometre.
    g.request.step = km * 1000.0;
  } else {
    g.request.step = 1000;
  }
}

// --keys and --helmert, once the direction is known.
void ReadSystems(Options& o) {
  // Needs p.direction to be set already. Both options end up in the settings, --keys as loaded
  // keys and --helmert as a datum that replaces the one chosen before.
  records::Layout& p = o.batch_options.layout;
  const bool converts = p.direction != records::Direction::Sheet;
  if (!o.keys.empty()) {
    if (!converts) throw Refused{"--keys is for forward and inverse"};
    if (o.cm_given || o.zone_type_given)
      throw Refused{"--keys gives the central meridian and the zone: no --cm or --zone-type"};
    // On inverse, "--zone-type 3 --cm CM" has become zone3 by now and its given flags have been
    // cleared, so this test catches that spelling and the one above does not.
    if (p.zone3 || p.zone3_column) throw Refused{"--keys gives the zone: no --zone3"};
    try {
      // The file is read while the options are checked, so a missing or malformed one is reported
      // before any point is converted.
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
  // The order of these addresses is the order of the numbers in the option, TX first and DS last;
  // changing one without the other would assign the numbers wrongly.
  double* parts[7] = {&h.tx, &h.ty, &h.tz, &h.rx, &h.ry, &h.rz, &h.scale_ppm};
  std::size_t at = 0;
  for (int k = 0; k < 7; ++k) {
    // The last number has no comma after it, so find gives npos and min turns that into the end of
    // the text. Stepping past it leaves at one beyond the size, which marks the text as used up.
    const std::size_t end = std::min(o.helmert.find(',', at), o.helmert.size());
    gk::Extended v;
    // The first condition has to come first: substr throws when its start is beyond the end. With
    // "1,2,3" the fourth round begins at 6, past the size of 5, and is refused as too few numbers.
    if (at > o.helmert.size() || !gk::TryParseNumber(o.helmert.substr(at, end - at), '.', v) ||
        !std::isfinite(v))
      throw Refused{"--helmert takes seven numbers with a decimal point, TX,TY,TZ,RX,RY,RZ,DS "
                    "(metres, arc seconds, ppm), not '" + o.helmert + "'"};
    *parts[k] = static_cast<double>(v);
    at = end + 1;
  }
  // After exactly seven numbers at is size + 1. Anything smaller means that a comma followed the
  // seventh, so an eighth number or a trailing comma is refused.
  if (at <= o.helmert.size())
    throw Refused{"--helmert takes seven numbers, TX,TY,TZ,RX,RY,RZ,DS, not '" + o.helmert + "'"};
  NeedTransforms("--helmert");
  // An explicit "--datum wgs84" is compatible and is simply replaced by the datum built below; any
  // datum not marked wgs84 is a contradiction.
  if (o.batch_options.datum_given && !p.settings.datum.wgs84)
    throw Refused{"--helmert reaches WGS 84: it cannot go with --datum " + p.settings.datum.name};
  geodesy::Datum d = geodesy::HelmertDatum("wgs84", h, true);
  // Keeps the parameters and the convention in the datum's description, as they were typed.
  d.description = "--helmert " + o.helmert + " (" + o.convention + ")";
  p.settings.datum = d;
  // From here on --helmert counts as a choice of datum, even if --datum was not typed.
  o.batch_options.datum_given = true;
}

// A 3-degree zone is said either way on forward, inverse and grid:
// --zone3 CM, or --zone-type 3 --cm CM. Each command's own spelling is what
// it reads on.
void OneSpellingOfThreeDegreeZones(Options& o, const std::string& command) {
  // Must run before the checks that read these fields. Forward and grid end with zone_type and
  // central_meridian filled, inverse with zone3 and zone3_cm; the other commands pass through
  // unchanged.
  records::Layout& p = o.batch_options.layout;
  if (command == "forward" || command == "grid") {
    if (p.zone3_column)
      throw Refused{"--zone3 column is for inverse: " + command +
                    " reads a point's zone from --columns cm=N,zone=N"};
    if (!p.zone3) return;
    if (o.zone_type_given && p.zone_type != "3")
      throw Refused{"--zone3 is a 3-degree zone: not with --zone-type " + p.zone_type};
    // Compared as text, so "39" and "39.0" count as two different meridians.
    if (o.cm_given && p.central_meridian != p.zone3_cm)
      throw Refused{"--zone3 " + p.zone3_cm + " and --cm " + p.central_meridian +
                    " are two central meridians: say one"};
    p.zone_type.assign(1, '3');  // (a literal here: GCC 12's false -Wrestrict alarm)
    p.central_meridian = p.zone3_cm;
    // The values now stand as if typed with --zone-type and --cm, so the flags have to agree:
    // forward appends the meridian and type only when one is set, and grid reads the meridian only
    // when cm_given is.
    o.zone_type_given = o.cm_given = true;
    // Cleared because CheckPositional refuses a remaining zone3 on anything but inverse.
    p.zone3 = false;
    p.zone3_cm.clear();
  } else if (command == "inverse" && (o.zone_type_given || o.cm_given)) {
    if (p.zone3 || p.zone3_column)
      throw Refused{"say the 3-degree zone once: --zone3 CM, or --zone-type 3 --cm CM"};
    // Either option alone is not enough, and neither is type 6, because on inverse the meridian
    // matters only for a 3-degree zone.
    if (!o.zone_type_given || p.zone_type != "3")
      throw Refused{"inverse takes --cm with --zone-type 3 (a 3-degree zone, as --zone3 CM); "
                    "a 6-degree Y carries its zone in its digits"};
    if (!o.cm_given || p.central_meridian == "auto")
      throw Refused{"inverse --zone-type 3 needs --cm CM: 'auto' cannot find the central "
                    "meridian from X and Y"};
    // For example, "--zone-type 3 --cm 39" leaves zone3 set with "39", while the type and meridian
    // return to "6" and "auto" and both flags are cleared, just as if "--zone3 39" had been typed.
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
  // Placed before the commands part ways, because the grid check and ReadSystems both read the
  // rewritten fields.
  OneSpellingOfThreeDegreeZones(o, positional[0]);
  if (!o.output_encoding.empty()) {
    records::Layout& l = o.batch_options.layout;
    if (o.batch_options.cp1251 || l.bom)
      throw Refused{"say the output encoding once: --output-encoding, or --cp1251 or --bom"};
    // From here on the rest of the checks see just the two flags, so --output-encoding obeys the
    // same rules as --cp1251 and --bom. Plain utf-8 leaves both off.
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
    // The command has to be recorded before the call, which branches on it.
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
  // Called after the direction is known and before the count of values is checked, since loaded
  // keys change how many values forward takes.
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
  // Copied before the checks on formats and counts, which work on o.values without the command's
  // name in front.
  o.values.assign(positional.begin() + 1, positional.end());
  if ((p.zone3 || p.zone3_column) && p.direction != records::Direction::Inverse)
    throw Refused{"--zone3 is for inverse"};
  if (p.zone3 && p.zone3_column) throw Refused{"--zone3 takes a central meridian or 'column', not both"};
  CheckDelimiterIsSeparator(p.delimiter, p.skip);
  // A decimal separator equal to the delimiter would also stand inside the numbers written.
  // Checked here and not when the option is read, because -d may come later on the command line.
  if (p.output_delimiter && p.output_delimiter == gk::DecimalSeparator)
    throw Refused{std::string("the output delimiter '") + p.output_delimiter +
                  "' is the decimal separator too: say -d with the other one"};
  // Stored back into the layout, so that the checks below and the run itself see the format picked
  // from the file's extension.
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
    // The names allowed in the list depend on the direction, which is why --columns was stored as
    // plain text until now.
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
    // Appended in the order of the last two typed fields, meridian and then zone type, so two
    // values become four and six become eight, the counts accepted below. With --zone-type alone
    // the meridian appended is the default "auto".
    o.values.push_back(p.central_meridian);
    o.values.push_back(p.zone_type);
  }
  // Taken after the two values may have been added, so the tests below see the completed point.
  // The branches go from special to general: batch, named columns and keys each change what count
  // is right, and the plain cases come last.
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
    // A single value is taken as a sheet's name; two or six are a point in degrees or in degrees,
    // minutes and seconds.
    if (n != 1 && n != 2 && n != 6)
      throw Refused{"sheet takes 2 values (LAT LON), 6 (LAT_D LAT_M LAT_S LON_D LON_M LON_S) or "
                    "a sheet's name, not " + std::to_string(n) + " values"};
  } else if (forward && p.settings.keys) {
    // Keys supply the meridian and zone, so those two values are absent here. With --dd an angle
    // is one field, which rules out the form with six.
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
    // The third value is the point's own meridian and is expected only with "--zone3 column".
    throw Refused{"inverse takes 2 values (X Y), not " + std::to_string(n)};
  }
}


}  // namespace

// Returns a Parsed for each Refused as well, so the caller has to look at the action before using
// the options, which may be half filled after an error.
Parsed ParseArguments(int argc, char** argv) {
  Parsed parsed;
  // State refers to parsed.options, so what an option's function sets lands directly in the
  // result.
  State state{parsed.options, Action::Run, {}};
  // The defaults are set before the loop so that -j and -q can override them. Progress starts on
  // only if standard error is a terminal.
  parsed.options.batch_options.jobs = DefaultJobs();
  parsed.options.batch_options.progress = isatty(STDERR_FILENO) == 1;
  std::vector<std::string> positional;
  bool options_end = false;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      // A lone "-" and an empty argument are values, the first naming standard input for --batch.
      // After "--" everything is a value, even what looks like an option.
      if (options_end || arg.size() < 2 || arg[0] != '-' || LooksLikeNumber(arg))
        positional.emplace_back(arg);
      else if (arg == "--")
        options_end = true;
      else
        Apply(state, argc, argv, i);
      // --help and --version answer at once, whatever follows.
      if (state.action != Action::Run) {
        parsed.action = state.action;
        // Only words before the option are known at this point: "grid --help" shows the help of
        // grid, while "--help grid" shows the general one. An error in an earlier argument is
        // still reported first.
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
    // Runs before the detailed checks, so an option foreign to the command is reported together
    // with the options that the command does take.
    CheckTaken(state, parsed.command);
    CheckPositional(parsed.options, positional);
  } catch (const Refused& refused) {
    parsed.action = Action::UsageError;
    parsed.error = refused.message();
    // Needed when an option was refused inside the loop, before the command was stored: "grid
    // --bogus" can then still point to the help of grid.
    if (!positional.empty() && CommandBit(positional[0])) parsed.command = positional[0];
  }
  return parsed;
}

}  // namespace gkconv
