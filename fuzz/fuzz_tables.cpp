// Fuzz target: records through their conversion, as a batch converts them.
// Input: byte 0 picks the direction (bit 0: forward or inverse), the
// delimiter (bits 1-2: none, ';', ',' or tab), the format (bits 3-4:
// legacy, table, GeoJSON, GPX; the documents in WGS 84) and the range checks
// (bit 5); the first line is a --columns list (empty: none); the rest is
// the records, taken as UTF-8.
// Properties: nothing crashes; the plain path of the batches, lines taken
// four at a time in every grouping, gives each line the text ConvertLine
// gives it (or leaves it to ConvertLine); what a document writes is UTF-8.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "converter.hpp"
#include "encoding.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  gk::InitNumericEnvironment();
  gk::SetDecimalSeparator('.');
  const std::uint8_t how = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> lines;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    lines.push_back(rest.substr(0, lf));
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
  }
  if (lines.empty()) return 0;
  records::Layout layout;
  layout.direction = how & 1 ? records::Direction::Inverse : records::Direction::Forward;
  static const char kDelimiters[] = {0, ';', ',', '\t'};
  layout.delimiter = kDelimiters[(how >> 1) & 3];
  static const char* const kFormats[] = {"legacy", "table", "geojson", "gpx"};
  layout.format = records::FindFormat(kFormats[(how >> 3) & 3]);
  const bool document = ((how >> 3) & 3) >= 2;
  if (document) layout.settings.datum = geodesy::Wgs84Datum();
  layout.settings.range_checks = (how & 32) == 0;
  layout.central_meridian = std::string("21");  // (GCC 12 warns falsely on a literal)
  layout.zone_type = std::string("6");
  if (!lines[0].empty()) {
    if (!records::ReadColumns(lines[0], layout.direction, layout.columns).empty()) return 0;
    layout.has_columns = true;
  }
  lines.erase(lines.begin());
  geodesy::Transforms transforms;
  records::RecordConverter plain(layout, false), each(layout, false);
  plain.CheckUtf8(true);
  each.CheckUtf8(true);
  records::Outcome outcome;
  std::string want, got;
  if (document || !plain.Plain()) {
    for (const std::string_view line : lines) {
      want.clear();
      each.ConvertLine(line, records::Row::Data, want, transforms, outcome);
      if (records::FirstNonUtf8(want) != std::string_view::npos) abort();
    }
    return 0;
  }
  constexpr int kGroup = records::RecordConverter::kPlainGroup;
  for (int size = 1; size <= kGroup; ++size) {
    for (std::size_t first = 0; first < lines.size(); first += static_cast<std::size_t>(size)) {
      const int n = static_cast<int>(std::min<std::size_t>(size, lines.size() - first));
      plain.ConvertPlain(&lines[first], n);
      for (int i = 0; i < n; ++i) {
        got.clear();
        if (!plain.AppendPlain(i, got)) continue;
        want.clear();
        each.ConvertLine(lines[first + i], records::Row::Data, want, transforms, outcome);
        if (!outcome.ok || !outcome.warning.empty() || got != want) abort();
      }
      // A flag may be left here, as ConvertLine leaves one (a longitude
      // offset of 1e653 seconds overflows as a double in the warning's
      // test): it only sends the next group line by line.
    }
  }
  return 0;
}
