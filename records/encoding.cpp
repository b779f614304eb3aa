#include "encoding.hpp"

#include "cp1251.hpp"

namespace records {

void LineEncoder::AppendLines(std::string& out, std::string_view utf8) const {
  for (;;) {
    const std::size_t lf = utf8.find('\n');
    Append(out, utf8.substr(0, lf));
    if (lf == std::string_view::npos) return;
    utf8.remove_prefix(lf + 1);
  }
}

void LineEncoder::Append(std::string& out, std::string_view utf8) const {
  if (!cp1251_) {
    out += utf8;
    out += '\n';
    return;
  }
  if (transcode_)
    gk::AppendWindows1251(out, utf8);
  else
    out += utf8;
  out += "\r\n";
}

void AppendAsUtf8(std::string& out, std::string_view text) {
  if (gk::IsUtf8(text))
    out += text;
  else
    gk::AppendUtf8FromWindows1251(out, text);
}

}  // namespace records
