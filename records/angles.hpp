#pragma once
// An angle written in one field, as survey files and spreadsheets write it:
//   51 38 43.9023   51°38'43.9023"   51°38′43.9023″   51d38m43.9023s
//   51:38:43.9023   51.6455284       S 51°38'   51°38'43.9"N   -51 38 43
// minutes and seconds optional; a sign, or a hemisphere letter (N S E W, or
// the Cyrillic С Ю В З) before or after, with or without a blank. The sign
// belongs to the whole angle: each part gets it, as the window's three
// fields take a southern or western angle ("-51", "-38", "-43.9023").

#include <string>
#include <string_view>

#include "lines.hpp"
#include "point.hpp"

namespace records {

// The parts of an angle as texts for the exact conversion.
struct AngleParts {
  std::string degrees, minutes, seconds;  // "0" for a part not written
};

// Reads `text` (a latitude when `latitude`, else a longitude) into parts.
// Returns an empty string, or what is wrong with the text.
std::string ReadAngle(std::string_view text, bool latitude, AngleParts& parts);

// An angle that stands in one field, in the form given: decimal degrees
// (the text is the degrees, as it stands) or any one-field form (read into
// parts, which `angle` then views). The one reader of one-field angles, for
// forward and sheet records alike. Returns an empty string, or what is
// wrong with the text.
std::string ReadAngleField(std::string_view text, bool latitude, gk::AngleForm form,
                           AngleParts& parts, geodesy::AngleTexts& angle);

}  // namespace records
