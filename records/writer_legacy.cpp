// The legacy format: the result lines exactly as the windows append them,
// with the two header lines of --header before the first success; a sheet
// gets a line for each scale, a frame its corners.

#include "writer.hpp"

namespace records {

namespace {

class LegacyWriter final : public Writer {
 public:
  LegacyWriter(const Layout& layout, bool cp1251) : layout_(layout), lines_(cp1251) {}

  void BeforeFirstSuccess(std::string& out) const override {
    lines_.Append(out, HeaderLine(layout_.direction, 1));
    lines_.Append(out, HeaderLine(layout_.direction, 2));
  }

  bool Record(const Converted& r, std::string& line) override {
    if (r.forward) {
      if (!r.forward->has_line) return false;
      // A local system's coordinates are no window's: all their decimals.
      gk::AppendForwardLine(line, r.echo[0], r.echo[1], r.forward->numbers,
                            r.forward->six_degree_zone, layout_.settings.keys != nullptr);
    } else if (r.inverse) {
      gk::AppendInverseLine(line, r.x, r.y, r.inverse->numbers, r.form);
    } else if (r.sheets) {
      // A line for each sheet: the point as typed, the scale and the name.
      const std::vector<geodesy::Sheet>& sheets = *r.sheets;
      for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (i) line += '\n';
        gk::AppendEchoedPoint(line, r.echo[0], r.echo[1]);
        line.append("1:").append(std::to_string(sheets[i].scale)).append("  ").append(sheets[i].name);
        if (!sheets[i].published.empty()) line.append("  ").append(sheets[i].published);
      }
    } else if (r.frame) {
      AppendFrameLines(line, *r.frame);
    }
    return true;
  }

  const LineEncoder* Lines() const override { return &lines_; }

 private:
  const Layout& layout_;
  const LineEncoder lines_;
};

}  // namespace

extern const Format kLegacyFormat = {
    "legacy", "", true, false, false, false, false,
    [](const Layout& layout, bool cp1251) -> std::unique_ptr<Writer> {
      return std::make_unique<LegacyWriter>(layout, cp1251);
    }};

}  // namespace records
