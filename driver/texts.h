// The console texts of the run driver, byte for byte: the title, the
// header and closing lines, and the fatal error report. The progress
// line's format is in driver/progress.h, the causes of the fatal error
// report in base/fatal_error.h.
#pragma once

#include <string>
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

// The meaning of "File already open" in the line on standard error.
inline constexpr std::string_view kSameFileMeaning = " (the input is the output)";

// --version: the whole of what it prints, on standard output.
inline constexpr std::string_view kVersionLine = "siftone 1.0.0";

// On standard error after a run without /LF that read its whole input as
// one record holding line feeds. `input` is the input's name as typed.
inline std::string linux_text_hint(std::string_view input) {
  return "siftone: " + (input == "-" ? std::string("standard input") : std::string(input)) +
         " was read as a single record holding line feeds: it looks like Linux text, which /LF "
         "reads line by line\n";
}

}  // namespace siftone::texts
