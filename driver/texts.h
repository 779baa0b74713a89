// The console texts of the run driver, byte for byte: the title, the
// header and closing lines, and the fatal error report. The progress
// line's format is in driver/progress.h.
#pragma once

#include <string_view>

namespace siftone::texts {

inline constexpr std::string_view kTitleLine =
    "SIFTONE         Last revised 03/22/93      Press Esc to abort early";
inline constexpr std::string_view kWritingOut = "Writing out ";  // then UNIQUE or DUPLICATES
inline constexpr std::string_view kUniqueMode = "UNIQUE";
inline constexpr std::string_view kDuplicatesMode = "DUPLICATES";
inline constexpr std::string_view kBegin = ": Begin: ";  // after the time of day
inline constexpr std::string_view kDone = ": Done";      // after the time of day
// The fatal error report: the cause, this, the location "SSSS:OOOO".
inline constexpr std::string_view kInModule = " in module SIFTONE  at address ";
inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
inline constexpr std::string_view kOutOfStringSpace = "Out of string space";

}  // namespace siftone::texts
