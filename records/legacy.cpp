/*
 * Converts one record of text fields into a result line, and ends lines in the wanted encoding.
 * ConvertRecord checks the field count before it calls Forward or Inverse, which index the fields
 * without checks of their own. Both hand the fields to the geodesy transforms and append to the
 * caller's line; exceptions end in ConvertRecord, which turns them into the outcome's error text.
 */
#include "legacy.hpp"

#include <exception>

#include "cp1251.hpp"

namespace records {

namespace {

void Forward(const Layout& o, const std::string_view* f, std::string& line,
             geodesy::Transforms& transforms, Outcome& outcome) {
  geodesy::ForwardPoint p;
  if (o.decimal_degrees) {
    p.latitude = {{f[0]}, 1};
    p.longitude = {{f[1]}, 1};
    p.central_meridian = f[2];
    p.zone_type = f[3];
  } else {
    p.latitude = {{f[0], f[1], f[2]}};
    p.longitude = {{f[3], f[4], f[5]}};
    p.central_meridian = f[6];
    p.zone_type = f[7];
  }
  geodesy::ForwardResult r;
  geodesy::Forward(o.settings, p, transforms, r);
  // A zone type without a result line leaves line untouched, yet the record still counts as
  // converted.
  if (r.has_line) gk::AppendForwardLine(line, p.latitude, p.longitude, r.numbers, r.six_degree_zone);
  outcome.has_line = r.has_line;
  outcome.warning = std::move(r.warning);
}

void Inverse(const Layout& o, const std::string_view* f, bool three, std::string_view cm,
             std::string& line, geodesy::Transforms& transforms, Outcome& outcome) {
  geodesy::InverseResult r;
  geodesy::Inverse(o.settings, {f[0], f[1], three, cm}, transforms, r);
  gk::AppendInverseLine(line, f[0], f[1], r.numbers,
                        o.decimal_degrees ? gk::AngleForm::DecimalDegrees : gk::AngleForm::Dms);
  outcome.has_line = true;
  outcome.warning = std::move(r.warning);
}

}  // namespace

void ConvertRecord(const Layout& o, const std::string_view* f, std::size_t count,
                   std::string& line, geodesy::Transforms& transforms, Outcome& outcome) {
  // The outcome may be reused from record to record. Its error is not cleared here, so it has
  // meaning only while ok is false.
  outcome.ok = false;
  outcome.has_line = false;
  outcome.warning.clear();
  auto wrong_count = [&](const char* expected) {
    outcome.error = "wrong number of fields: " + std::to_string(count) + ", expected " + expected;
  };
  // line may already hold text; a failure cuts it back to this length, dropping a partly appended
  // result.
  const std::size_t rollback = line.size();
  try {
    if (o.direction == Direction::Forward) {
      if (count != (o.decimal_degrees ? 4u : 8u))
        return wrong_count(o.decimal_degrees ? "4 (LAT LON CM ZONE_TYPE)" : "8");
      Forward(o, f, line, transforms, outcome);
    } else if (o.zone3) {
      if (count != 2) return wrong_count("2 (X Y)");
      Inverse(o, f, true, o.zone3_cm, line, transforms, outcome);
    } else {
      if (count != 2 && count != 3) return wrong_count("2 (X Y) or 3 (X Y CM)");
      // A third field switches the point to the 3-degree zone about that meridian; with two fields
      // the meridian stays empty.
      Inverse(o, f, count == 3, count == 3 ? f[2] : std::string_view(), line, transforms, outcome);
    }
    outcome.ok = true;
  } catch (const std::exception& e) {  // gk::Exception and the transforms' failures
    line.resize(rollback);
    outcome.has_line = false;
    outcome.warning.clear();
    outcome.error = e.what();
  }
}

const char* HeaderLine(Direction direction, int which) {
  if (direction == Direction::Forward)
    return which == 1 ? gk::kForwardHeader1 : gk::kForwardHeader2;
  return which == 1 ? gk::kInverseHeader1 : gk::kInverseHeader2;
}

void LineEncoder::Append(std::string& out, std::string_view utf8) const {
  if (!cp1251_) {
    out += utf8;
    out += '\n';
    return;
  }
  gk::AppendWindows1251(out, utf8);
  out += "\r\n";
}

}  // namespace records
