// The refusals of the run switches (/COUNT, /MIN=k, /MAX=k, /ALL, /SEP=c)
// and their console texts, byte for byte. A refusal is a set-up error as
// the others are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/message.h"
#include "group/run_rules.h"

namespace siftone {

namespace texts {

// A value that is not a whole number of at least 1.
inline constexpr std::string_view kInvalidMin = "Invalid /MIN=k parameter";
inline constexpr std::string_view kInvalidMax = "Invalid /MAX=k parameter";
// A separator that is not TAB, BLANK or one printable character other than
// a letter, a digit, a quote or a parenthesis.
inline Message invalid_separator(std::string_view word) {
  return Message("Invalid /SEP=c parameter \"")
      .outside(word)
      .own("\": use TAB, BLANK, CSV or one character such as , ; | :");
}
// Every line of a run would wait for its count, or none would be written.
inline constexpr std::string_view kCountWithDuplicates = "/COUNT cannot be used with /DUPLICATES";
inline constexpr std::string_view kCountWithAll = "/COUNT cannot be used with /ALL";
inline constexpr std::string_view kAllWithDuplicates = "/ALL cannot be used with /DUPLICATES";
inline std::string min_above_max(int64_t min, int64_t max) {
  return "/MIN=" + std::to_string(min) + " has to be at most /MAX=" + std::to_string(max);
}

}  // namespace texts

// The first refusal the run rules call for, nothing when they pass:
// /COUNT with /DUPLICATES or with /ALL, /ALL with /DUPLICATES, a run size
// below 1, a /MIN above the /MAX.
std::optional<Message> refuse_run_rules(const RunRules& rules);

}  // namespace siftone
