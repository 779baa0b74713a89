/*
 * Scans and formats short texts by hand, with no state between calls; parsing stops at the first
 * character that does not fit, so trailing text is ignored.
 */
#include "base/helpers.h"

#include <cstdlib>

namespace siftone {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_char(c);
  return out;
}

// The result is a view into the caller's characters, valid only as long as they are.
std::string_view trim_blanks(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(' ');
  return text.substr(start, end - start + 1);
}

std::optional<int32_t> text_to_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Testing after each digit keeps value small enough that the next multiplication cannot
    // overflow 64 bits, however long the text. It also bounds negatives: "-2147483648" is refused.
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::string number_to_text(int64_t value) { return std::to_string(value); }

double leading_decimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'D' || text[i] == 'e' || text[i] == 'd')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t exp_start = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    // An exponent counts only if it has a digit: for "1E", i stays at the E and "1" is converted.
    if (j > exp_start) i = j;
  }
  // The copy gives strtod a terminated string and lets D become E, so "1D3" reads as 1000.
  std::string number(text.substr(start, i - start));
  for (char& c : number)
    if (c == 'D' || c == 'd') c = 'E';
  return std::strtod(number.c_str(), nullptr);
}

std::string format_field(int64_t value, int width) {
  std::string digits = std::to_string(value);
  // The minus sign takes a position too: -100000 needs seven, so width 6 gives "%-100000".
  if (static_cast<int>(digits.size()) > width) return "%" + digits;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

}  // namespace siftone
