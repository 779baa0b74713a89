// Small pure helpers over texts: upper-casing, blank trimming, and the
// program's own conversions between numbers and their texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace siftone {

// Letters a to z become A to Z; nothing else changes.
std::string upper(std::string_view text);
inline char upper_char(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Blanks (character 32 only) removed from both ends.
std::string_view trim_blanks(std::string_view text);

// Text to number: leading characters 32 and below are skipped, an optional
// "-", then the leading decimal digits. An empty text or one without digits
// gives 0. The result is a whole number within +-2,147,483,647; a larger
// magnitude gives no value (the caller refuses it).
std::optional<int32_t> text_to_number(std::string_view text);

// Decimal digits, "-" in front when negative, no padding.
std::string number_to_text(int64_t value);

// The value of a leading decimal number with optional sign, fraction and
// exponent, after leading blanks; 0 when the text does not begin with one.
double leading_decimal(std::string_view text);

// The number right-aligned in `width` positions; a number that needs more
// room is written whole after a "%".
std::string format_field(int64_t value, int width);

}  // namespace siftone
