#include "layer_command.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <future>
#include <thread>

#include "layer_input.hpp"
#include "numtext.hpp"

namespace gkconv {

int RunLayer(const std::string& file, const char* kind, const BatchOptions& options) {
  const auto usage = [&](const std::string& message) {
    WriteAll(options.err_fd, ErrorLine("", message));
    return 2;
  };
  const records::Layout& given = options.layout;
  const std::string what = "'" + file + "' (" + kind + ")";
  if (given.has_columns)
    return usage("--columns is for text input: the columns of " + what + " are its fields");
  if (given.delimiter) return usage("-t is for text input: " + what + " is a GIS file");
  records::LayerQuery query{
      file, kind, options.layer, "", given.direction == records::Direction::Inverse, {}};
  if (options.encoding != records::Encoding::Auto) {
    if (std::string(kind) != "Shapefile" && std::string(kind) != "DXF")
      return usage("--encoding is for text input, Shapefiles and DXF: " + what + " says its own");
    if (options.encoding != records::Encoding::Utf8 && options.encoding != records::Encoding::Cp1251)
      return usage("--encoding of the texts of " + what + " is utf-8 or cp1251");
    query.encoding = options.encoding == records::Encoding::Cp1251 ? "CP1251" : "UTF-8";
  }
  // GDAL reads the features here, into a pipe as text, and the batch
  // converts them on a thread of its own as they come: a layer of any size
  // in the memory of a chunk. The columns are known before the first
  // feature; the batch starts then.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw WriteError(std::strerror(errno));
  const int text = pipe_fds[0], to = pipe_fds[1];
  records::LayerText info;
  BatchOptions b = options;
  records::Layout& p = b.layout;
  std::string layer;
  int status = -1;  // a usage error's, or the batch's
  bool started = false;
  std::exception_ptr thrown;
  std::promise<bool> read_promise;
  std::shared_future<bool> read = read_promise.get_future().share();
  std::thread batch;
  // Its options from the layer's columns and CRS: 0, or a usage error's status.
  const auto setup = [&]() -> int {
    layer = (info.layers > 1 ? "its layers " : "its layer ") + info.layer;
    const std::string crs =
        info.epsg ? "EPSG:" + std::to_string(info.epsg) + " " + info.crs : info.crs;
    if (!info.has_crs) {
      // The command says what it holds, and --datum the datum of its
      // latitudes and longitudes; X and Y are SK-42's.
      if (info.geographic && !b.datum_given)
        return usage(what +
                     " says no CRS: say --datum sk42 or --datum wgs84 for its latitudes "
                     "and longitudes, or inverse for X and Y of SK-42");
      if (!info.geographic && b.datum_given && !p.settings.datum.IsSk42() &&
          p.settings.datum.name != "wgs84")
        return usage(what + " says no CRS: its X and Y are taken as SK-42's");
    }
    if (info.geographic) {
      if (p.direction == records::Direction::Inverse)
        return usage(what + " holds latitudes and longitudes (" + layer +
                     "): say forward or sheet");
      // The datum whose geographic CRS the layer is in.
      const char* datum = !info.has_crs ? p.settings.datum.name.c_str() : nullptr;
      for (const geodesy::Datum& d : geodesy::KnownDatums())
        if (info.has_crs && info.epsg && d.epsg == info.epsg) datum = d.name.c_str();
      if (!datum)
        return usage(
            "the CRS of " + what + ", " + crs +
            ", is none of SK-42 (EPSG:4284), WGS 84 "
            "(EPSG:4326), SK-95 (EPSG:4200), GSK-2011 (EPSG:7683) and PZ-90.11 (EPSG:9475)");
      if (b.datum_given && p.settings.datum.name != datum)
        return usage("--datum " + p.settings.datum.name + " disagrees with the CRS of " + what +
                     ", " + crs);
      p.settings.datum = *geodesy::FindDatum(datum);
      if (!p.settings.datum.IsSk42() && !geodesy::Transforms::Available())
        return usage(what + " is in WGS 84, and this build of gkconv has no datum shift");
      p.angle_form = gk::AngleForm::DecimalDegrees;
      p.columns = records::Columns();
      p.columns.lat = info.columns - 1;
      p.columns.lon = info.columns;
    } else {
      if (p.direction != records::Direction::Inverse)
        return usage(what + " holds X and Y (" + layer + "): say inverse");
      if (info.has_crs && !info.gk_zone && !info.gk_three)
        return usage("the CRS of " + what + ", " + crs +
                     ", is no SK-42 Gauss-Krueger zone (transverse Mercator on EPSG:4284)");
      p.columns = records::Columns();
      p.columns.x = info.columns - 1;
      p.columns.y = info.columns;
      // The zone is the CRS's: a 6-degree one checks the zone digits of Y, a
      // 3-degree one gives the meridian (--zone3 only where it agrees).
      const std::string meridian = gk::FormatGeneral(info.gk_meridian);
      if (info.gk_zone && (p.zone3 || p.zone3_column))
        return usage(what + " is in 6-degree zone " + std::to_string(info.gk_zone) + " (" + crs +
                     "): not with --zone3");
      gk::Extended typed = 0;
      const bool agrees = p.zone3 && gk::TryParseNumber(p.zone3_cm, gk::DecimalSeparator, typed) &&
                          typed == info.gk_meridian;
      if (info.gk_three && (p.zone3_column || (p.zone3 && !agrees)))
        return usage(what + " is in the 3-degree zone about " + meridian + " (" + crs +
                     "): not with --zone3 " + (p.zone3_column ? "column" : p.zone3_cm));
      if (info.gk_zone) p.crs_zone = info.gk_zone;
      if (info.gk_three) {
        p.zone3 = true;
        p.zone3_cm = meridian;
      }
    }
    if (p.format->wgs84_positions && !p.settings.datum.wgs84)
      return usage(info.geographic
                       ? "--format " + std::string(p.format->name) +
                             " writes WGS 84 positions, and " + what + " holds SK-42's (" +
                             (info.has_crs ? crs : "--datum sk42") +
                             "): write a layer (--output FILE.gpkg)"
                       : "--format " + std::string(p.format->name) +
                             " writes WGS 84 positions: add "
                             "--datum wgs84");
    p.columns.id = info.name_column;
    p.columns.h = info.height_column;
    p.has_columns = true;
    p.delimiter = '\t';
    p.skip = 1;
    b.record_word = "feature";  // errors name the layer's features, counted from 1
    b.header_lines = 1;
    return 0;
  };
  query.columns_known = [&]() -> bool {
    if ((status = setup()) != 0) return false;  // the reading stops
    b.left_out = &info.left_out;
    b.input_share = &info.share;
    b.encoding = records::Encoding::Utf8;
    // After the records: the reader's end, its failure, and what it said.
    b.source_failure = [&]() -> std::string {
      if (!read.get()) return "cannot read " + what + ": " + info.error;
      for (const std::string& w : info.warnings)
        WriteAll(options.err_fd, ErrorLine("", "warning: GDAL: " + w));
      if (const long long others = info.left_out.Count() - info.texts)
        WriteAll(options.err_fd,
                 ErrorLine("", "warning: " + std::to_string(others) + " features of " + layer +
                                   " are not points: left out"));
      if (info.texts)
        WriteAll(options.err_fd,
                 ErrorLine("", "warning: " + std::to_string(info.texts) + " texts of " + what +
                                   " left out: its points are its POINT entities"));
      return "";
    };
    started = true;
    batch = std::thread([&] {
      try {
        status = RunBatch(text, file, b);
      } catch (...) {
        thrown = std::current_exception();
      }
      close(text);  // a reader still writing finds the pipe closed and stops
    });
    return true;
  };
  bool whole = false;
  std::exception_ptr reading;
  try {
    whole = records::ReadLayer(query, to, info);
  } catch (...) {
    reading = std::current_exception();  // the batch still ends first
  }
  read_promise.set_value(whole);
  close(to);  // the end of the records
  if (batch.joinable()) batch.join();
  if (!started) close(text);
  if (reading) std::rethrow_exception(reading);
  if (thrown) std::rethrow_exception(thrown);
  if (started || status > 0) return status;
  WriteAll(options.err_fd, ErrorLine("", "cannot read " + what + ": " + info.error));
  return 1;
}

}  // namespace gkconv
