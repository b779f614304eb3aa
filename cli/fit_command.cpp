/*
 * Turns rows of common points, each with coordinates in two systems, into a fitted set of keys.
 * Rows become points first, then the fit runs over all of them, and a report of residuals is built
 * before the result is judged. The keys reach standard output only when every record parsed and
 * the fit was accepted; the report and the errors go to standard error. A failure at any of these
 * stages returns 1 with no keys written.
 */
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "local.hpp"
#include "numtext.hpp"
#include "output.hpp"
#include "point.hpp"
#include "table_rows.hpp"

namespace gkconv {

namespace {

using gk::Extended;

// Metres as millimetres with one decimal; a value that rounds to 0 is "0.0".
std::string Millimetres(Extended metres) {
  char text[64];
  // For example, -0.00004 m prints as "-0.0" and is returned as "0.0".
  std::snprintf(text, sizeof text, "%.1Lf", metres * 1000);
  return std::string_view(text) == "-0.0" ? "0.0" : text;
}

}  // namespace

int RunFit(const FitOptions& o) {
  const std::vector<Row> rows = ReadRows(o.input);
  std::vector<geodesy::CommonPoint> points;
  std::string err;
  int status = 0;
  for (const Row& row : rows) {
    if (!row.record) continue;
    try {
      if (!row.error.empty()) throw gk::Exception(row.error);
      // Field numbers count from 1, and 0 means the field is absent. With no X column given, each
      // row's own field count picks its layout, so rows with and without an id can mix.
      int c[5] = {o.id, o.X, o.Y, o.x, o.y};
      if (!o.X) {
        const std::size_t n = row.fields.size();
        if (n == 5) {
          const int d[5] = {1, 2, 3, 4, 5};
          std::copy(d, d + 5, c);
        } else if (n == 4) {
          const int d[5] = {0, 1, 2, 3, 4};
          std::copy(d, d + 5, c);
        } else {
          throw gk::Exception("wrong number of fields: " + std::to_string(n) +
                              " (expected ID X Y x y, or X Y x y; or say --columns)");
        }
      }
      geodesy::CommonPoint p;
      // A point without an id takes its place among the points accepted so far: after two of them,
      // the next is "3".
      p.id = c[0] ? Field(row, c[0], "id") : std::to_string(points.size() + 1);
      p.X = NumberOf(Field(row, c[1], "X"), "X", o.input.delimiter != 0);
      p.Y = NumberOf(Field(row, c[2], "Y"), "Y", o.input.delimiter != 0);
      p.x = NumberOf(Field(row, c[3], "x"), "x", o.input.delimiter != 0);
      p.y = NumberOf(Field(row, c[4], "y"), "y", o.input.delimiter != 0);
      points.push_back(std::move(p));
    } catch (const gk::Exception& e) {
      // The loop goes on after a bad row, so one run reports them all; the status then stops the
      // fit.
      status = 1;
      err += ErrorLine(Where(row), e.message());
    }
  }
  if (status) {
    WriteAll(STDERR_FILENO, err + ErrorLine("", "no keys: the common points above failed"));
    return 1;
  }
  std::vector<std::size_t> left_out;
  geodesy::FitResult fit;
  try {
    fit = geodesy::FitWithOutliers(points, o.model, o.tolerance, o.drop_outliers, left_out);
  } catch (const gk::Exception& e) {
    WriteAll(STDERR_FILENO, ErrorLine("", "no keys: " + e.message()));
    return 1;
  }
  std::string dropped;
  for (const std::size_t i : left_out) dropped += (dropped.empty() ? "" : ", ") + points[i].id;
  geodesy::Keys& k = fit.keys;
  std::string keys;
  if (!o.cm.empty()) {
    k.central_meridian_text = o.cm;
    keys = geodesy::KeysText(k);
  } else {
    keys = geodesy::KeysText(k);
    // The note goes in after the first line of the keys; if there were no line end, npos + 1 wraps
    // to 0 and it would go first.
    keys.insert(keys.find('\n') + 1,
                "# cm = ?   the central meridian of the zone of X, Y (say --cm CM)\n");
  }
  // The report: a line a point, then the RMS.
  std::string report = "id  dx_mm  dy_mm  d_mm\n";
  char text[256];
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Residuals run parallel to the points, dropped ones included.
    const auto& r = fit.residuals[i];
    report += points[i].id + "  " + Millimetres(r.dx) + "  " + Millimetres(r.dy) + "  " +
              Millimetres(r.d) + (r.outlier ? "  outlier" : "") + (r.used ? "" : "  dropped") +
              "\n";
  }
  std::size_t used = 0;
  for (const auto& r : fit.residuals) used += r.used;
  std::snprintf(text, sizeof text, "RMS %.1Lf mm over %zu points (%s, %s)\n", fit.rms * 1000,
                used, o.model == geodesy::FitModel::Similarity ? "similarity" : "affine",
                k.affine ? "6 parameters" : "4 parameters");
  report += text;
  if (!dropped.empty())
    report += "dropped as outliers, one at a time, the largest first, and fitted again: " +
              dropped + "\n";
  // Two points give 4 equations for 4 parameters, three give 6 for 6, so no equation is left over
  // to show an error.
  if (fit.redundancy == 0)
    report += std::to_string(used) + " points fix the " + (k.affine ? "6" : "4") +
              " parameters exactly: nothing was checked (the residuals are 0 by construction)\n";
  // Judged only now, so that a refusal still shows the residuals behind it.
  if (const std::string problem = geodesy::FitProblem(fit, o.tolerance); !problem.empty()) {
    WriteAll(STDERR_FILENO, report + ErrorLine("", "no keys: " + problem));
    return 1;
  }
  if (o.cm.empty()) report += "the keys lack cm: add it, or say --cm CM\n";
  WriteAll(STDOUT_FILENO, keys);
  WriteAll(STDERR_FILENO, report);
  return 0;
}

}  // namespace gkconv
