// The field separator of /SEP=c: what stands between the fields of a line.
#pragma once

#include <optional>
#include <string_view>

#include "group/key_rule.h"

namespace siftone {

// The value of /SEP=c: "TAB" (or a tab itself), "BLANK" (in any case), or one printable
// character other than a blank, a letter, a digit, a quote or a
// parenthesis; "CSV" (in any case) for comma CSV, "CSV" and such a
// character (or a tab) for CSV with that separator. Nothing for any other
// value.
std::optional<FieldSeparator> parse_separator(std::string_view value);

}  // namespace siftone
