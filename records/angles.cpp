#include "angles.hpp"

#include "numtext.hpp"

namespace records {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Letter {
  const char* upper;
  const char* lower;
  bool latitude, negative;
  const char* second;  // of the Russian word: ш (широта) or д (долгота), upper and lower
  const char* second_lower;
};
const Letter kLetters[] = {
    {"N", "n", true, false, nullptr, nullptr},   {"S", "s", true, true, nullptr, nullptr},
    {"E", "e", false, false, nullptr, nullptr},  {"W", "w", false, true, nullptr, nullptr},
    {"С", "с", true, false, "Ш", "ш"},           {"Ю", "ю", true, true, "Ш", "ш"},
    {"В", "в", false, false, "Д", "д"},          {"З", "з", false, true, "Д", "д"},
};

bool At(std::string_view text, std::size_t i, std::string_view bytes) {
  return text.substr(i, bytes.size()) == bytes;
}

// The hemisphere at text[i] with its byte length, 0 when none: a letter in
// either case (N S E W, С Ю В З) or a Russian word, с.ш. ю.ш. в.д. з.д.,
// with or without its dots and the blank between (сш, с. ш.). Sets
// `negative` for the south and the west.
std::size_t Hemisphere(std::string_view text, std::size_t i, bool latitude, bool& negative,
                       bool& wrong_axis) {
  for (const Letter& l : kLetters) {
    std::size_t n;
    if (At(text, i, l.upper))
      n = std::string_view(l.upper).size();
    else if (At(text, i, l.lower))
      n = std::string_view(l.lower).size();
    else
      continue;
    negative = l.negative;
    wrong_axis = l.latitude != latitude;
    if (!l.second) return n;
    // The word: a dot, a blank, the second letter, a dot, each but the
    // letter optional.
    std::size_t j = i + n;
    if (At(text, j, ".")) ++j;
    if (At(text, j, " ")) ++j;
    std::size_t second = 0;
    if (At(text, j, l.second))
      second = std::string_view(l.second).size();
    else if (At(text, j, l.second_lower))
      second = std::string_view(l.second_lower).size();
    if (!second) return n;
    j += second;
    if (At(text, j, ".")) ++j;
    return j - i;
  }
  return 0;
}

// The mark after a part at text[i] ("°", "'", "″", "d", ":" ...), with its
// byte length and the part it ends (0 degrees, 1 minutes, 2 seconds; -1 a
// colon, which ends whatever part comes next).
std::size_t Mark(std::string_view text, std::size_t i, int& part) {
  struct Sign {
    const char* bytes;
    int part;
  };
  static const Sign kMarks[] = {
      {"\xC2\xB0", 0}, {"\xC2\xBA", 0}, {"\xB0", 0},  // degree sign (UTF-8, Windows-1251), º
      {"d", 0},        {"''", 2},       {"'", 1},     {"\xE2\x80\xB2", 1},  // ′
      {"m", 1},        {"\"", 2},       {"\xE2\x80\xB3", 2}, {"s", 2},      // ″
      {":", -1},       {"-", -1},  // 59-56-15.123
  };
  for (const Sign& m : kMarks) {
    const std::string_view b = m.bytes;
    if (text.substr(i, b.size()) != b) continue;
    part = m.part;
    return b.size();
  }
  return 0;
}

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == gk::DecimalSeparator;
}

}  // namespace

std::string ReadAngleField(std::string_view text, bool latitude, gk::AngleForm form,
                           AngleParts& parts, geodesy::AngleTexts& angle) {
  if (form == gk::AngleForm::DecimalDegrees) {
    angle = {text, {}, {}, form};
    return "";
  }
  std::string e = ReadAngle(text, latitude, parts);
  if (e.empty()) angle = {parts.degrees, parts.minutes, parts.seconds, gk::AngleForm::Dms};
  return e;
}

std::string ReadAngle(std::string_view text, bool latitude, AngleParts& out) {
  const std::string_view axis = latitude ? "latitude" : "longitude";
  const auto bad = [&](const std::string& why) {
    return "the " + std::string(axis) + " '" + std::string(text) + "' " + why;
  };
  std::string_view numbers[3];
  bool present[3] = {false, false, false};
  bool negative = false, signed_ = false, hemisphere = false;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skip_blanks = [&] {
    while (i < n && IsBlank(text[i])) ++i;
  };
  auto read_hemisphere = [&]() -> std::string {
    bool neg = false, wrong = false;
    const std::size_t len = Hemisphere(text, i, latitude, neg, wrong);
    if (!len) return "";
    if (wrong) return bad("has the hemisphere of a " + std::string(latitude ? "longitude" : "latitude"));
    if (hemisphere || signed_) return bad("has two signs or hemispheres");
    hemisphere = true;
    negative = neg;
    i += len;
    return "";
  };
  skip_blanks();
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    signed_ = true;
    ++i;
  } else if (std::string e = read_hemisphere(); !e.empty()) {
    return e;
  }
  skip_blanks();
  int next = 0;  // the part the next number is, unless a mark says otherwise
  while (i < n) {
    if (!IsNumberChar(text[i])) break;
    const std::size_t start = i;
    while (i < n && IsNumberChar(text[i])) ++i;
    const std::string_view number = text.substr(start, i - start);
    const std::size_t end = i;
    skip_blanks();
    int part = next;
    int marked;
    if (const std::size_t len = i < n ? Mark(text, i, marked) : 0) {
      // "43 s" at the end of a latitude: the seconds, or the south?
      if (latitude && i > end && text[i] == 's' &&
          text.find_first_not_of(" \t", i + 1) == std::string_view::npos)
        return bad("ends in a lone 's': write " + std::string(number) +
                   "s for seconds, or S for the south");
      if (marked >= 0) part = marked;
      i += len;
      skip_blanks();
    }
    if (part > 2) return bad("has more than degrees, minutes and seconds");
    if (part < next || present[part]) return bad("has its parts out of order");
    numbers[part] = number;
    present[part] = true;
    next = part + 1;
  }
  if (i < n) {
    if (std::string e = read_hemisphere(); !e.empty()) return e;
    skip_blanks();
  }
  if (i < n)
    return bad("is not an angle from '" + std::string(text.substr(i)) +
               "' on: a number, a mark (° ' ′ \" ″ d m s : -) or a hemisphere (N S E W, "
               "С Ю В З in either case, с.ш. ю.ш. в.д. з.д.) is expected there");
  if (!present[0] && !present[1] && !present[2]) return bad("has no number");
  std::string* texts[3] = {&out.degrees, &out.minutes, &out.seconds};
  for (int p = 0; p < 3; ++p) {
    texts[p]->clear();
    if (negative) texts[p]->push_back('-');
    if (present[p])
      texts[p]->append(numbers[p]);
    else
      texts[p]->append("0");
  }
  return "";
}

}  // namespace records
