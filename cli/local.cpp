/*
 * Turns command-line texts into keys, plane systems and column numbers. ReadPlaneSystem chooses
 * the kind by prefix and hands a text without a known one to LoadKeys as a path. These two report
 * bad input by exception, while ReadNamedColumns returns its message and stores the numbers
 * through the caller's pointers.
 */
#include "local.hpp"

#include "encoding.hpp"
#include "numtext.hpp"
#include "table_rows.hpp"

namespace gkconv {

std::shared_ptr<const geodesy::Keys> LoadKeys(const std::string& path) {
  const std::string bytes = ReadAll(path, 1 << 20);
  std::string text;
  records::AppendAsUtf8(text, bytes);
  try {
    return std::make_shared<geodesy::Keys>(geodesy::ReadKeys(text, path));
  } catch (const geodesy::KeysError& e) {
    throw gk::Exception(path + (e.line() ? ":" + std::to_string(e.line()) : "") + ": " +
                        e.message());
  }
}

PlaneSystemArg ReadPlaneSystem(const std::string& text) {
  PlaneSystemArg s;
  s.text = text;
  if (text.starts_with("zone:")) {
    long long zone = 0;
    if (!gk::ReadWholeNumber(std::string_view(text).substr(5), 60, zone) || zone < 1)
      throw gk::Exception("'" + text + "': a 6-degree zone is zone:1 to zone:60");
    s.kind = PlaneSystemArg::Kind::Zone;
    s.zone = static_cast<int>(zone);
  } else if (text.starts_with("cm:")) {
    s.kind = PlaneSystemArg::Kind::Cm;
    s.cm = text.substr(3);
    s.cm_value = NumberOf(s.cm, "the central meridian", false);
    try {
      // Called only for its check of the meridian; the result is dropped.
      geodesy::ZoneMeridian(s.cm_value, false);
    } catch (const gk::Exception& e) {
      throw gk::Exception("'" + text + "': " + e.message());
    }
  } else {
    s.kind = PlaneSystemArg::Kind::Keys;
    s.keys = LoadKeys(text);
  }
  return s;
}

std::string ReadNamedColumns(const std::string& list, const std::vector<std::string>& names,
                             std::vector<int*> columns) {
  // The bound includes the size, so an empty list or a trailing comma gives an empty entry, which
  // is refused. Entries before a bad one are already stored.
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    const std::string entry = list.substr(at, end - at);
    at = end + 1;
    const std::size_t eq = entry.find('=');
    std::size_t k = 0;
    while (k < names.size() && (eq == std::string::npos || entry.substr(0, eq) != names[k])) ++k;
    long long n = 0;
    if (k == names.size()) {
      std::string known;
      for (const std::string& name : names) known += (known.empty() ? "" : ", ") + name + "=N";
      return "--columns: '" + entry + "' is none of " + known;
    }
    if (!gk::ReadWholeNumber(std::string_view(entry).substr(eq + 1), 9999, n) || n < 1)
      return "--columns: '" + entry + "' needs a column number from 1";
    *columns[k] = static_cast<int>(n);
  }
  return "";
}

}  // namespace gkconv
