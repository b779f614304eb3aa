#pragma once
// The names of a header row's columns as every output names them, layers
// and documents alike: a name each format's readers take whole, and one
// name for one column whichever format it is in.

#include <string>
#include <string_view>
#include <vector>

namespace records {

// A field name every reader takes: UTF-8 letters, ASCII letters, digits and
// "_"; anything else becomes "_", and a leading digit gets "_" before it
// ("1st" is "_1st").
std::string FieldName(std::string_view name);

// Whether two field names are one name to GeoPackage, DBF and GDAL's
// readers: equal but for the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b);

// The header's names (UTF-8) as fields beside the output's own (`results`):
// each through FieldName; one that is empty, or equal (case aside, as
// GeoPackage, DBF and GDAL's readers compare them) to an earlier one or to
// a result, is "column_N", N its column from 1.
std::vector<std::string> ColumnNames(const std::vector<std::string>& header,
                                     const std::vector<std::string_view>& results);

}  // namespace records
