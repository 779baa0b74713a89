#include "setup/field_separator.h"

#include <algorithm>

#include "base/helpers.h"

namespace siftone {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_char(x) == upper_char(y);
         });
}

}  // namespace

std::optional<FieldSeparator> parse_separator(std::string_view value) {
  if (value.size() >= 3 && equal_ignoring_case(value.substr(0, 3), "CSV")) {
    if (value.size() == 3) return FieldSeparator{',', false, true};
    std::optional<FieldSeparator> other = parse_separator(value.substr(3));
    if (!other || other->blanks || other->csv) return std::nullopt;
    return FieldSeparator{other->byte, false, true};
  }
  // A tab typed as it is (--separator=$'\t', as sort -t takes it) is TAB.
  if (equal_ignoring_case(value, "TAB") || value == "\t") return FieldSeparator{'\t', false};
  if (equal_ignoring_case(value, "BLANK")) return FieldSeparator{' ', true};
  // One space typed as it is (--separator=' '): a literal separator, each
  // space between two fields (BLANK takes runs of blanks).
  if (value == " ") return FieldSeparator{' ', false};
  if (value.size() != 1) return std::nullopt;
  const char c = value[0];
  const bool printable = c > ' ' && c < 0x7F;
  const bool alphanumeric =
      (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (!printable || alphanumeric || c == '"' || c == '\'' || c == '(' || c == ')')
    return std::nullopt;
  return FieldSeparator{c, false};
}

}  // namespace siftone
