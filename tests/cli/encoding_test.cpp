// The encodings of the input: found or given, decoded once, and every text
// written in the output's encoding; nothing of one encoding in the other's
// output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.hpp"

namespace {

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input) {
  return RunProgram(GKCONV_PATH, args, input, {"LC_ALL=C"});
}

// The UTF-16 of a UTF-8 text of the Basic Multilingual Plane, with its byte
// order mark.
std::string Utf16(const std::string& utf8, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    unsigned c;
    if (b < 0x80) {
      c = b, i += 1;
    } else if (b < 0xE0) {
      c = (b & 0x1F) << 6 | (utf8[i + 1] & 0x3F), i += 2;
    } else {
      c = (b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F), i += 3;
    }
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += little_endian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// One file in each encoding a user has: a header row, a point named in
// Cyrillic, the hemispheres as Russian letters.
const std::string kUtf8 = "Пункт;Широта;Долгота\r\nРп 1;55°30' С;37°30' В\r\n";
const std::string kCp1251 =
    "\xCF\xF3\xED\xEA\xF2;\xD8\xE8\xF0\xEE\xF2\xE0;\xC4\xEE\xEB\xE3\xEE\xF2\xE0\r\n"
    "\xD0\xEF 1;55\xB0" "30' \xD1;37\xB0" "30' \xC2\r\n";
const std::vector<std::string> kTable = {"forward", "--batch", "-t",        ";",
                                         "--skip",  "1",       "--columns", "id=1,lat=2,lon=3",
                                         "--cm",    "39",      "--format",  "table"};
const std::string kRow = "Рп 1;55°30' С;37°30' В;6154025.069;7405208.471\n";

TEST(Encodings, EveryInputReadsAsItsUtf8Twin) {
  const struct {
    const char* name;
    std::string input;
    const char* encoding;  // --encoding, or nullptr for auto
    const char* warning;   // the first line of standard error
  } cases[] = {
      {"utf-8", kUtf8, nullptr, ""},
      {"utf-8 with its mark", "\xEF\xBB\xBF" + kUtf8, nullptr, ""},
      {"windows-1251, found", kCp1251, nullptr,
       "gkconv: warning: the input is not UTF-8: read as Windows-1251; --encoding names it if it "
       "is another."},
      {"windows-1251, given", kCp1251, "cp1251", ""},
      {"utf-16le", Utf16(kUtf8, true), nullptr, ""},
      {"utf-16be", Utf16(kUtf8, false), nullptr, ""},
      {"utf-16, given", Utf16(kUtf8, true), "utf-16", ""},
      // --encoding utf-16 and a big-endian mark: big-endian.
      {"utf-16be, given as utf-16", Utf16(kUtf8, false), "utf-16", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = kTable;
    if (c.encoding) args.insert(args.end(), {"--encoding", c.encoding});
    const RunResult r = Gkconv(args, c.input);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "Пункт;Широта;Долгота;X;Y\n" + kRow) << c.name;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.warning) << c.name;
  }
  // Every byte of Windows-1251 is read, its first letter 0x80 (Ђ) too.
  const RunResult dje = Gkconv({"forward", "--batch", "--encoding", "cp1251", "--format", "table",
                                "--columns", "id=1,lat=2,lon=3", "--cm", "39", "--dd"},
                               "\x80\x81\xB0 55 37\n");
  EXPECT_EQ(dje.out, "ЂЃ° 55 37 6099167.424 7372018.487\n") << dje.err;
  // UTF-8 whose letter is cut by the 64 KiB that decide the encoding (its
  // first byte the last of them) is UTF-8 still: no guess, no warning.
  const std::string cut = "#" + std::string(65534, 'x') + "Ё\nЁ 55 37\n";
  const RunResult r = Gkconv({"forward", "--batch", "--format", "table", "--columns",
                              "id=1,lat=2,lon=3", "--cm", "39", "--dd"},
                             cut);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("\nЁ 55 37 6099167.424 7372018.487\n"))
      << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
}

// A Windows-1251 file and its UTF-8 twin give the same bytes through
// --cp1251, the lines and the table alike: the bytes of a saved log.
TEST(Encodings, Cp1251OutputIsTheSameFromEitherTwin) {
  for (const bool table : {false, true}) {
    std::vector<std::string> args = kTable;
    if (!table) args.resize(args.size() - 2);
    args.push_back("--cp1251");
    const RunResult from_utf8 = Gkconv(args, kUtf8), from_cp1251 = Gkconv(args, kCp1251);
    EXPECT_EQ(from_utf8.out, from_cp1251.out) << (table ? "table" : "legacy");
    EXPECT_NE(from_utf8.out.find("\xD0\xEF 1"), table ? std::string::npos : 0);
    EXPECT_EQ(from_utf8.out.find("\xD0\xA0"), std::string::npos);  // no UTF-8 "Р" in it
  }
  // A character that Windows-1251 lacks is "?", and counted once at the end.
  const RunResult lacking = Gkconv({"inverse", "--batch", "--format", "table", "--cp1251"},
                                   "# ✓ ✗\n5728374.726 4710198.207\n");
  EXPECT_EQ(lacking.out.substr(0, 7), "# ? ?\r\n");
  EXPECT_EQ(lacking.err, "gkconv: warning: 2 characters that Windows-1251 lacks written as \"?\"\n");
}

TEST(Encodings, ALineThatIsNotUtf8StopsAtItsColumn) {
  const RunResult r = Gkconv({"inverse", "--batch", "-t", ";", "--format", "table",
                              "--encoding", "utf-8"},
                             "5728374.726;4710198.207\nP\xB0;4710198.207\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gkconv: line 2: column 1: the text is not UTF-8 (byte 0xB0): say --encoding "
                   "cp1251 if the file is in Windows-1251.\n");
  // The row stays, its stray byte as U+FFFD.
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "P\xEF\xBF\xBD;4710198.207;;\n");
}

}  // namespace
