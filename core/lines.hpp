#pragma once
// The result lines, built the one way that the windows and gkconv share:
// the texts as typed, echoed, and the numbers written with DecimalSeparator.
//   forward: "LAT  LON  X  ZONE Y" (6-degree zone) or "LAT  LON  X  Y", X with
//            precision 11 and 3 decimals, Y (10, 3), the zone in the general
//            form; LAT and LON are their typed parts joined by one blank
//   inverse: "X & Y & B & L", B and L as "D M S" (degrees and minutes in the
//            general form, seconds (7, 4)) or decimal degrees (18, 8)

#include <string>
#include <string_view>

#include "conversion.hpp"
#include "numtext.hpp"

namespace gk {

// The header lines, UTF-8. Line 2 of the forward headers has the Cyrillic
// capital Ha (U+0425) for X, the inverse one the Latin X.
extern const char* const kForwardHeader1;
extern const char* const kForwardHeader2;
extern const char* const kInverseHeader1;
extern const char* const kInverseHeader2;

// The typed texts of one angle: degrees, minutes and seconds, or one text.
struct EchoedAngle {
  std::string_view parts[3];
  int count = 3;
  // The parts as one run of the text they were read from, where they stand
  // in it one blank apart (what the echo writes, in one copy); empty: the
  // echo writes them part by part.
  std::string_view run = {};
};

// The run of parts[0..count) where each follows the one before it after
// exactly one blank of text; empty otherwise. Only for parts that are all
// views into one text (the bytes between them are read).
std::string_view OneRun(const std::string_view* parts, int count);

// Appends the point as typed, as the forward line begins: "LAT  LON  ".
void AppendEchoedPoint(std::string& out, const EchoedAngle& latitude,
                       const EchoedAngle& longitude);

// Appends the forward result line, without a line end; all_decimals: X and
// Y of 10^8 and 10^7 metres or more keep their three decimals (a local
// system's), where the window's precision would round them.
void AppendForwardLine(std::string& out, const EchoedAngle& latitude, const EchoedAngle& longitude,
                       const ForwardNumbers& numbers, bool six_degree_zone,
                       bool all_decimals = false, char decimal = DecimalSeparator);

// The pieces of gkconv's records: X (11, 3) and Y (10, 3) as the window
// writes them, with three decimals whatever their size; Y as the forward
// line writes it: "ZONE Y" in a 6-degree zone, else "Y".
void AppendX(std::string& out, const Extended& X);
void AppendY(std::string& out, const Extended& Y);
// X and Y so into out (room for kMaxNumberText); return the end.
char* WriteX(char* out, const Extended& X);
char* WriteY(char* out, const Extended& Y);
void AppendZoneY(std::string& out, const ForwardNumbers& numbers, bool six_degree_zone);

// How an angle stands in a record, read or written:
//   Dms             degrees, minutes and seconds: three texts as the window's
//                   fields take them; written "D M S" (degrees and minutes
//                   in the general form, seconds (7, 4))
//   OneField        one text in any of the one-field forms (records/angles.hpp:
//                   51°38′43.9023″N, 51:38:43.9023, 51 38 43.9023); written as Dms
//   DecimalDegrees  one number of degrees; written (18, 8)
enum class AngleForm { Dms, OneField, DecimalDegrees };

// B or L as the inverse line writes it.
void AppendLatitude(std::string& out, const InverseNumbers& numbers, AngleForm form);
void AppendLongitude(std::string& out, const InverseNumbers& numbers, AngleForm form);

// Appends the inverse result line, without a line end.
void AppendInverseLine(std::string& out, std::string_view x, std::string_view y,
                       const InverseNumbers& numbers, AngleForm form = AngleForm::Dms,
                       char decimal = DecimalSeparator);

}  // namespace gk
