// records/ at the function level: columns, one-field angles, the writers of
// the formats behind their one interface, and the location of a failure.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter.hpp"
#include "fields.hpp"
#include "fpu.hpp"
#include "numtext.hpp"
#include "writer.hpp"

namespace records {
namespace {

TEST(Columns, ListsAndWhatIsWrongWithThem) {
  const struct {
    const char* list;
    Direction direction;
    const char* error;  // "" for a good list
  } cases[] = {
      {"lat=2,lon=3,cm=5,id=1", Direction::Forward, ""},
      {"latd=1,latm=2,lats=3,lond=4,lonm=5,lons=6", Direction::Sheet, ""},
      {"x=2,y=3,cm=4", Direction::Inverse, ""},
      {"lat=2", Direction::Forward,
       "--columns for forward: lat= and lon=, or all of latd=, latm=, lats=, lond=, lonm=, lons="},
      {"lat=2,lon=2", Direction::Forward, "--columns gives column 2 twice"},
      {"lat=1,lat=2", Direction::Forward, "--columns names lat twice"},
      {"x=0,y=1", Direction::Inverse, "--columns: 'x=0' needs a column from 1"},
      {"x=1000000,y=1", Direction::Inverse, "--columns: 'x=1000000' needs a column from 1"},
      {"x=1,lat=2", Direction::Inverse,
       "--columns: 'lat=2' is not NAME=N; inverse names x, y, cm, id, h"},
      {"x=1", Direction::Inverse,
       "--columns for inverse: x= and y= (and cm= for a 3-degree zone)"},
  };
  for (const auto& c : cases) {
    Columns columns;
    EXPECT_EQ(ReadColumns(c.list, c.direction, columns), c.error) << c.list;
  }
  Columns columns;
  ReadColumns("lat=2,lon=3,cm=5,id=1", Direction::Forward, columns);
  EXPECT_EQ(MaxColumn(columns), 5);
  EXPECT_EQ(ColumnOf(columns, geodesy::Input::LatitudeSeconds), 2);
  EXPECT_EQ(ColumnOf(columns, geodesy::Input::ZoneType), 0);
  EXPECT_STREQ(InputName(geodesy::Input::LatitudeSeconds), "latitude seconds");
}

TEST(Angles, OneFieldFormsIntoTheWindowsParts) {
  const struct {
    const char* text;
    bool latitude;
    const char* parts;  // "D|M|S", or the error
  } cases[] = {
      {"51°38′43.9023″", true, "51|38|43.9023"},
      {"51 38 43.9023", true, "51|38|43.9023"},
      {"51:38", true, "51|38|0"},
      {"S 51°38'", true, "-51|-38|-0"},
      {"24d02m13.1360sE", false, "24|02|13.1360"},
      {"-24.5", false, "-24.5|-0|-0"},
      {"51°38′N", false, "the longitude '51°38′N' has the hemisphere of a latitude"},
      // D-M-S with hyphens, Russian hemisphere words, letters in either case.
      {"59-56-15.123", true, "59|56|15.123"},
      {"-59-56-15.123", true, "-59|-56|-15.123"},
      {"56:50:12.34 с.ш.", true, "56|50|12.34"},
      {"ю. ш. 56 50", true, "-56|-50|-0"},
      {"60:36:25.77 з.д", false, "-60|-36|-25.77"},
      {"60 36 в.д.", false, "60|36|0"},
      {"ВД 60 36", false, "60|36|0"},
      {"56 50 12 n", true, "56|50|12"},
      {"56°50′12″s", true, "-56|-50|-12"},
      {"24.5w", false, "-24.5|-0|-0"},
      {"56 50 12s", true, "56|50|12"},
      {"56 50 12 s", true,
       "the latitude '56 50 12 s' ends in a lone 's': write 12s for seconds, or S for the south"},
      {"60 36 с.ш.", false, "the longitude '60 36 с.ш.' has the hemisphere of a latitude"},
      {"51 x", true,
       "the latitude '51 x' is not an angle from 'x' on: a number, a mark (° ' ′ \" ″ d m s : -) "
       "or a hemisphere (N S E W, С Ю В З in either case, с.ш. ю.ш. в.д. з.д.) is expected there"},
  };
  for (const auto& c : cases) {
    AngleParts parts;
    geodesy::AngleTexts angle;
    const std::string e = ReadAngleField(c.text, c.latitude, gk::AngleForm::OneField, parts, angle);
    const std::string got = e.empty() ? std::string(angle.degrees) + "|" +
                                            std::string(angle.minutes) + "|" +
                                            std::string(angle.seconds)
                                      : e;
    EXPECT_EQ(got, c.parts) << c.text;
  }
  // Decimal degrees stand as they are.
  AngleParts parts;
  geodesy::AngleTexts angle;
  EXPECT_EQ(ReadAngleField("51.6455", true, gk::AngleForm::DecimalDegrees, parts, angle), "");
  EXPECT_EQ(angle.degrees, "51.6455");
  EXPECT_TRUE(angle.Decimal());
}

TEST(Fields, DigitGroupsReadAsOneNumber) {
  gk::SetDecimalSeparator(',');
  const struct {
    const char* text;
    bool blanks_group;
    const char* number;  // nullptr: not a number in digit groups
  } cases[] = {
      {"6 187 079,88", true, "6187079,88"},
      {"6\u00A0187\u00A0079,88", false, "6187079,88"},  // U+00A0
      {"9\u202F382\u2009045", false, "9382045"},  // U+202F, U+2009
      {"-1 000", true, "-1000"},
      {" 12 345,5 ", true, " 12345,5 "},
      {"6 187 079,88", false, nullptr},  // blanks separate fields there
      {"6 18 079", true, nullptr},
      {"1234 567", true, nullptr},
      {"6 187 0791", true, nullptr},
      {"6187079,88", true, nullptr},  // no groups
      {"6 187 079,8x", true, nullptr},
      {"1 234.5", true, nullptr},  // not the decimal separator
  };
  for (const auto& c : cases) {
    std::string out;
    const bool grouped = UngroupDigits(c.text, c.blanks_group, out);
    EXPECT_EQ(grouped, c.number != nullptr) << c.text;
    if (grouped && c.number) {
      EXPECT_EQ(out, c.number) << c.text;
    }
  }
  gk::SetDecimalSeparator('.');
}

// Lines of every length up to three blocks of sixteen, their blanks, tabs,
// delimiters and quotes anywhere: split at blanks as a byte-by-byte reading
// splits them (views into the line itself, none past its end), at a
// delimiter as libcsv splits them, and a quote or CR found wherever it is.
TEST(Fields, SixteenByteBlocksSplitLinesOfEveryLength) {
  std::srand(11);
  DelimitedSplitter splitter(';');
  for (std::size_t length = 0; length <= 48; ++length) {
    for (int round = 0; round < 200; ++round) {
      std::string line(length, 'x');
      for (char& c : line) c = "x9 \t;"[std::rand() % (round % 2 ? 5 : 3)];
      if (round == 0 && length) line.back() = '7';  // a field up to the last byte
      if (round % 7 == 3 && length) line[std::rand() % length] = round % 2 ? '"' : '\r';
      std::vector<std::string_view> want;
      for (std::size_t i = 0; i < length;) {
        if (line[i] == ' ' || line[i] == '\t') {
          ++i;
          continue;
        }
        std::size_t end = i;
        while (end < length && line[end] != ' ' && line[end] != '\t') ++end;
        want.push_back(std::string_view(line).substr(i, end - i));
        i = end;
      }
      std::vector<std::string_view> got{"left over"};
      SplitBlanks(line, got);
      ASSERT_EQ(got.size(), want.size()) << '"' << line << '"';
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].data(), want[i].data()) << '"' << line << '"';
        EXPECT_EQ(got[i].size(), want[i].size()) << '"' << line << '"';
      }
      EXPECT_EQ(HoldsEither(line, '"', '\r'), line.find_first_of("\"\r") != std::string::npos)
          << '"' << line << '"';
      if (line.find('"') != std::string::npos) continue;  // libcsv's own
      std::vector<std::string_view> fast, quoted;
      ASSERT_EQ(splitter.Split(line, fast), "");
      const std::vector<std::string> fields(fast.begin(), fast.end());
      ASSERT_EQ(splitter.SplitQuoted(line, quoted), "");
      EXPECT_EQ(fields, std::vector<std::string>(quoted.begin(), quoted.end()))
          << '"' << line << '"';
    }
  }
}

// One line through a converter with the layout's writer.
struct Written {
  Outcome outcome;
  std::string line;
};

Written Convert(const Layout& layout, std::string_view text, Row row = Row::Data,
                bool cp1251 = false) {
  geodesy::Transforms transforms;
  RecordConverter converter(layout, cp1251);
  Written w;
  converter.ConvertLine(text, row, w.line, transforms, w.outcome, 7);
  return w;
}

class WriterTest : public testing::Test {
 protected:
  void SetUp() override {
    gk::InitNumericEnvironment();
    gk::SetDecimalSeparator(',');
  }
  void TearDown() override { gk::SetDecimalSeparator('.'); }
};

TEST_F(WriterTest, EachFormatWritesItsRecord) {
  const char* kPoint = "51 38 43,9023 24 02 13,1360 21 6";
  Layout layout;
  EXPECT_EQ(Convert(layout, kPoint).line,
            "51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207");
  layout.format = FindFormat("table");
  EXPECT_EQ(Convert(layout, kPoint).line, std::string(kPoint) + " 5728374,724 4710198,207");
  // Y in the first 100 km east of the false origin has its zeros; a Y that
  // one number cannot hold with its zone (west of the false origin) stays
  // apart from it, as the line writes it, and is never "4-11388,934".
  EXPECT_EQ(Convert(layout, "55 0 0 14 0 0 21 6").line,
            "55 0 0 14 0 0 21 6 6119780,479 4052416,484");
  EXPECT_EQ(Convert(layout, "55 0 0 13 0 0 21 6").line,
            "55 0 0 13 0 0 21 6 6126661,660 4 -11388,934");
  layout.delimiter = ';';
  layout.has_columns = true;
  ReadColumns("id=1,lat=2,lon=3", Direction::Forward, layout.columns);
  layout.central_meridian = "21";
  // A value that holds the output delimiter is quoted; a failed record gets
  // empty result columns; the header row gets the names of the results.
  EXPECT_EQ(Convert(layout, "P;51°38′43,9023″;24°02′13,1360″").line,
            "P;51°38′43,9023″;24°02′13,1360″;5728374,724;4710198,207");
  EXPECT_EQ(Convert(layout, "P;x;24").line, "P;x;24;;");
  EXPECT_EQ(Convert(layout, "id;lat;lon", Row::LastHeader).line, "id;lat;lon;X;Y");
  EXPECT_EQ(Convert(layout, "\"P;1;x", Row::Data).line, "\"P;1;x;;");
  layout.output_delimiter = ',';
  EXPECT_EQ(Convert(layout, "P;51 38;24").line, "P,51 38,24,\"5726912,474\",\"4707694,844\"");
}

TEST_F(WriterTest, TheFormatTableAndItsWriters) {
  EXPECT_TRUE(std::string(FormatNames()).starts_with("legacy|table|geojson|gpx|kml"));
  EXPECT_EQ(FindFormat("legacy"), &kLegacyFormat);
  EXPECT_EQ(FindFormat("xls"), nullptr);
  Layout layout;
  for (const Format* f : Formats()) {
    // Documents and layers name points by their lines and end their records
    // themselves; only documents have a head and a tail, only layers a file
    // of their own, picked by their extension.
    EXPECT_EQ(f->wgs84_positions || f->layer, f->names_points) << f->name;
    if (*f->extension) {
      EXPECT_EQ(FormatOfFile(std::string("a/b") + f->extension), f) << f->name;
    }
    if (f->layer) continue;  // their writer is gkconv's module (the CLI tests read them back)
    layout.format = f;
    const std::unique_ptr<Writer> w = f->make(layout, false);
    std::string head, tail;
    w->Head(head);
    w->Tail(tail);
    EXPECT_EQ(w->Lines() == nullptr, f->names_points) << f->name;
    EXPECT_EQ(head.empty() && tail.empty(), !f->wgs84_positions) << f->name;
    EXPECT_FALSE(w->OwnsOutput()) << f->name;
  }
  // A GPX point: named by its line, the result texts as its description and
  // the results as numbers among its extensions.
  layout.format = FindFormat("gpx");
  layout.direction = Direction::Inverse;
  layout.settings.range_checks = true;
  const Written w = Convert(layout, "5728374,726 4710198,207");
  EXPECT_TRUE(w.outcome.ok) << w.outcome.error;
  EXPECT_NE(w.line.find("<name>7</name>"), std::string::npos) << w.line;
  EXPECT_NE(w.line.find("<desc>B 51 38 43,9024, L 24 2 13,1361</desc>"), std::string::npos)
      << w.line;
  EXPECT_NE(w.line.find("<gk:B>51.64552845</gk:B><gk:L>24.03698224</gk:L>"), std::string::npos)
      << w.line;
}

TEST_F(WriterTest, FailuresNameTheColumnAndHintAtTheSeparator) {
  Layout layout;
  const Written w = Convert(layout, "51 38 43.9023 24 02 13,1360 21 6");
  EXPECT_FALSE(w.outcome.ok);
  EXPECT_EQ(w.outcome.where, "column 3 (latitude seconds)");
  EXPECT_EQ(w.outcome.error,
            "'43.9023' is not a valid floating point value. With -d . it reads as a number");
  EXPECT_EQ(w.line, "");
  layout.central_meridian = "x";
  const Written cm = Convert(layout, "51°38′43,9023″ 24°02′13,1360″ auto 6");
  EXPECT_EQ(cm.outcome.where, "");
  layout.zone_type = "3";
  layout.has_columns = true;
  ReadColumns("lat=1,lon=2", Direction::Forward, layout.columns);
  const Written option = Convert(layout, "51°38′43,9023″ 24°02′13,1360″");
  EXPECT_EQ(option.outcome.where, "--cm");
}

// Any input decodes the same whatever the pieces it is read in: cut inside
// a character, a surrogate pair, a byte order mark.
TEST(Encoding, InputDecodesTheSameInAnyPieces) {
  const struct {
    Encoding encoding;
    std::string bytes;
    const char* utf8;
  } cases[] = {
      {Encoding::Utf16Le, std::string("\xFF\xFE" "5\0 \0\x1F\x04=\xD8\x00\xDE\n\0", 14),
       "5 П😀\n"},
      // A lone high and a lone low half: marked as no UTF-8 has it.
      {Encoding::Utf16Be, std::string("\xFE\xFF\0" "5\x04\x1F\xD8=\0A", 10), "5П\xFF" "A"},
      {Encoding::Utf16Le, std::string("a\0\x00\xDC" "b\0", 6), "a\xFF" "b"},
      {Encoding::Cp1251, "55\xB0\xD1\x98 " + std::string(20, 'x'), nullptr},
  };
  for (const auto& c : cases) {
    std::string whole;
    InputDecoder(c.encoding).Decode(c.bytes, whole);
    if (c.utf8) {
      EXPECT_EQ(whole, c.utf8);
    }
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      InputDecoder d(c.encoding);
      std::string pieces;
      d.Decode(c.bytes.substr(0, cut), pieces);
      d.Decode(c.bytes.substr(cut), pieces);
      d.Finish(pieces);
      EXPECT_EQ(pieces, whole) << "cut at " << cut;
    }
  }
  std::string cp;
  InputDecoder(Encoding::Cp1251).Decode("55\xB0\xD1\x98", cp);
  EXPECT_EQ(cp, "55°С\uFFFD");
  bool guessed;
  EXPECT_EQ(DetectEncoding("\xFF\xFEx", true, guessed), Encoding::Utf16Le);
  EXPECT_EQ(DetectEncoding("55\xC2", false, guessed), Encoding::Utf8);  // cut by the 64 KiB
  EXPECT_FALSE(guessed);
  EXPECT_EQ(DetectEncoding("55\xC2", true, guessed), Encoding::Cp1251);
  EXPECT_TRUE(guessed);
}

TEST(Encoding, LinesAsASavedLogHoldsThem) {
  std::string out;
  LineEncoder(true).AppendLines(out, "Первод\nX");
  EXPECT_EQ(out, "\xCF\xE5\xF0\xE2\xEE\xE4\r\nX\r\n");
  out.clear();
  const LineEncoder cp1251(true);  // a character it lacks is "?", and counted
  cp1251.Append(out, "Пе ✓");
  EXPECT_EQ(out, "\xCF\xE5 ?\r\n");
  EXPECT_EQ(cp1251.Lacking(), 1u);
  out.clear();
  LineEncoder(false).Append(out, "Первод");
  EXPECT_EQ(out, "Первод\n");
  out.clear();
  AppendAsUtf8(out, "\xCF\xE5");  // Windows-1251 read as such
  EXPECT_EQ(out, "Пе");
}

// The plain path of a batch against ConvertLine, line by line: the same
// result line for every line it takes, the rest left to ConvertLine; the
// points of a group are taken whatever the others in it are, except when
// a fault in one sends the whole group line by line.
TEST(PlainPath, GroupsGiveTheLinesOfConvertLine) {
  gk::InitNumericEnvironment();
  gk::SetDecimalSeparator('.');
  const struct {
    Direction direction;
    bool zone3, range_checks;
    std::vector<std::pair<const char*, bool>> lines;  // the line, whether plain takes it
    const char* format = "legacy";
    char delimiter = 0;
    const char* columns = nullptr;
  } cases[] = {
      {Direction::Forward, false, true,
       {{"51 38 43.9023 24 02 13.1360 21 6", true},
        {"55 0 0 20 0 0 21 3", true},
        {"-33 51 35.9 151 12 40 153 6", true},
        {"# 51 38 43.9023 24 02 13.1360 21 6", false},   // a comment
        {"51 38 43.9023 24 02 13.1360 auto 6", false},   // the zone's meridian
        {"51 38 43,9023 24 02 13.1360 21 6", false},     // the other separator
        {"51 38 43.9023 24 02 13.1360 21 4", false},     // no zone type
        {"51 38 60 24 02 13.1360 21 6", false},          // out of range
        {"51 38 43.9023 24 02 13.1360 20 6", false},     // no 6-degree meridian
        {"55 0 0 30 0 0 21 3", false},                   // 9 degrees out: a warning
        {"51 38 1e4000 24 02 13.1360 21 6", false},      // out of range
        {"51 0 0 1e4930 0 0 21 6", false},               // an overflow: a fault
        {"51 38 43.9023 24 02 13.1360 21", false},       // seven fields
        {"", false},
        // The ends of the longitudes, where the degrees alone do not decide.
        {"55 0 0 359 59 59.9999 357 6", true},
        {"55 0 0 360 0 0.0001 357 6", false},
        {"55 0 0 358.99 59 59.9999 357 6", true},
        {"55 0 0 359.99 59 59 357 6", false},
        {"-55 0 0 -179 -59 -59.999 -177 3", true},
        {"-55 0 0 -180 0 -0.001 -177 3", false},
        {"-55 0 0 -179.5 -59 0 -177 3", false},
        // Numbers of every other form, read by the full reading, and blanks.
        {"+51. 38 0043.9023 24 2e0 13.1360 021 6", true},
        {"00000000000000000051 38 43.9023000000000000 24 02 13.1360 21 6", true},
        {"\t 51\t38 43.9023  24 02 13.1360 21 6 \t", true},
        {"51 38 .5 24 02 13.1360 21 6", true},
        {"51 38 43.9023 24 02 13.1360 21 6 6", false},
        {"51 38 43.9023 24 02 13.1360 21 6 #", false},
        {"51 38 43.9023 24 02 13.1360 2x1 6", false},
        {"-0 -0 -0.0 24 02 13.1360 21 6", true}}},
      {Direction::Forward, false, false,
       {{"51 38 60 24 02 13.1360 20 6", true}, {"51 38 43.9023 24 02 13.1360 21 6", true}}},
      {Direction::Inverse, false, true,
       {{"5728374.726 4710198.207", true},
        {"6212735.395 60687149.410", true},
        {"5728374.726 710198.207", false},     // no zone digits: a warning
        {"5728374.726 614710198.207", false},  // zone 61
        {"5728374.726 4710198.207 21", false},
        {"5728374.726 4 710198.207", false},
        {"5728374.726 1e4000", false},
        {"1e4930 4710198.207", false},             // a division by zero
        {" 5728374.726\t 4710198.207e0 ", true},
        {"5728374.726", false},
        {"5728374.726 4710198.207 #", false}}},
      {Direction::Inverse, true, true,
       {{"5728374.726 210198.207", true}, {"5728374.726 -210198.207", true}}},
      // Tables of delimited records, in the usual fields and by --columns.
      {Direction::Forward, false, true,
       {{"51;38;43.9023;24;02;13.1360;21;6", true},
        {" 51 ; 38;43.9023;24;02;13.1360;21;3", true},
        {"51;38;43.9023;24;02;13.1360;21", false},
        {"51;38;\"43.9023\";24;02;13.1360;21;6", false},  // quoted: unquoted apart
        {"#1;38;43.9023;24;02;13.1360;21;6", false},
        {"   ", false}},
       "table", ';'},
      {Direction::Forward, false, true,
       {{"P1;51;38;43.9023;24;02;13.1360;6;21", true},
        {"P2;51;38;43.9023;24;02;13.1360;6", false},
        {"P3;51;38;43.9023;24;02;13.1360;6;21;extra", true},
        {"\xD0\x9F" "4;51;38;43.9023;24;02;13.1360;6;21", true},  // UTF-8
        {"\xCF\xF3" "5;51;38;43.9023;24;02;13.1360;6;21", false}},  // not UTF-8
       "table", ';', "id=1,latd=2,latm=3,lats=4,lond=5,lonm=6,lons=7,zone=8,cm=9"},
      {Direction::Inverse, false, true,
       {{"P1,5728374.726,4710198.207", false}, {"P2,5728374.726,210198.207,21", true},
        {"P3,5728374.726,4710198.207,", false}},
       "table", ',', "id=1,x=2,y=3,cm=4"},
      {Direction::Inverse, false, true,
       {{"P1,5728374.726,4710198.207", true}, {"P2,5728374.726", false}},
       "table", ',', "id=1,x=2,y=3"},
  };
  for (const auto& c : cases) {
    Layout layout;
    layout.direction = c.direction;
    layout.settings.range_checks = c.range_checks;
    layout.zone3 = c.zone3;
    layout.zone3_cm = "21";
    layout.format = FindFormat(c.format);
    layout.delimiter = c.delimiter;
    if (c.columns) {
      layout.has_columns = true;
      ASSERT_EQ(ReadColumns(c.columns, c.direction, layout.columns), "");
    }
    geodesy::Transforms transforms;
    RecordConverter plain(layout, false), lines(layout, false);
    ASSERT_TRUE(plain.Plain());
    plain.CheckUtf8(true);
    lines.CheckUtf8(true);
    // Every line in every place of a group, among every other.
    const std::size_t n = c.lines.size();
    for (int size = 1; size <= RecordConverter::kPlainGroup; ++size) {
      for (std::size_t first = 0; first < n; ++first) {
        std::string_view group[RecordConverter::kPlainGroup];
        for (int i = 0; i < size; ++i) group[i] = c.lines[(first + i) % n].first;
        plain.ConvertPlain(group, size);
        bool fault = false;
        for (int i = 0; i < size; ++i) fault |= group[i].find("1e4930") != std::string_view::npos;
        for (int i = 0; i < size; ++i) {
          const auto& [text, takes] = c.lines[(first + i) % n];
          std::string got, want;
          Outcome outcome;
          lines.ConvertLine(text, Row::Data, want, transforms, outcome);
          const bool taken = plain.AppendPlain(i, got);
          EXPECT_EQ(taken, takes && !fault) << text << " in a group of " << size;
          if (taken) {
            EXPECT_TRUE(outcome.ok && outcome.warning.empty()) << text;
            EXPECT_EQ(got, want) << text;
          }
        }
        EXPECT_FALSE(gk::FaultPending());
      }
    }
  }
}

}  // namespace
}  // namespace records
