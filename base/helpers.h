// Small self-contained helpers: the command tails, the program's own number
// conversions, upper-casing, and the causes of the fatal error report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace siftone {

// The command tail as the shell's arguments would have stood on a DOS
// command line: a blank, then the arguments joined by single blanks. An
// argument holding a blank, or an empty one, is wrapped in double quotes
// (in apostrophes when it holds a double quote), so that it reaches the
// tokenizer as one quoted word.
std::string raw_command_tail(const std::vector<std::string>& args);

// The second reading of the same text: leading blanks skipped, cut at the
// first carriage return or NUL, letters a to z upper-cased. Trailing blanks
// stay.
std::string normalised_command_tail(std::string_view raw);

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

// The words of the fatal error report for a failed system call.
const char* cause_for_errno(int err);

// A failure that ends the run with the fatal error report: the cause in
// words and the location of the failing step (two 16-bit groups).
struct FatalError {
  std::string cause;
  uint16_t segment;
  uint16_t offset;
};

// The location text "SSSS:OOOO" in hexadecimal capitals.
std::string location_text(uint16_t segment, uint16_t offset);

}  // namespace siftone
