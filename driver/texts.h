// The console texts of the run driver, byte for byte: the title, the
// header and closing lines, and the fatal error report. The progress
// line's format is in driver/progress.h, the causes of the fatal error
// report in base/fatal_error.h.
#pragma once

#include <cstdint>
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

// The fatal error's cause when a regular input file changed between the
// two reads of /UNSORTED (its size or its modification time).
inline constexpr std::string_view kInputChanged = "Input file changed between its two reads";

// On standard error after a grouped run whose input was not sorted on its
// key: `runs` runs had a key below the run's before them.
inline std::string unsorted_input_warning(std::string_view input, int64_t runs) {
  return "siftone: " + (input == "-" ? std::string("standard input") : std::string(input)) +
         ": not sorted on the key: " + std::to_string(runs) +
         (runs == 1 ? " run came back" : " runs came back") +
         " below the run before; equal keys apart are runs of their own (sort the input "
         "first, or use /UNSORTED)\n";
}

// On standard error after a run whose CSV keys met `lines` lines with a
// quote that does not close. `input` is the input's name as typed.
inline std::string unclosed_quotes_warning(std::string_view input, int64_t lines) {
  return "siftone: " + (input == "-" ? std::string("standard input") : std::string(input)) + ": " +
         std::to_string(lines) + (lines == 1 ? " line holds" : " lines hold") +
         " a CSV quote that does not close; each was keyed up to its end\n";
}

// On standard error after a run of DOS text that a Ctrl-Z (the end-of-file
// mark) ended before the input's end: the mark's offset from the first
// byte, and the bytes after it (-1: not counted, the input is no regular
// file). `input` is the input's name as typed.
inline std::string end_of_file_mark_hint(std::string_view input, int64_t offset, int64_t after) {
  std::string hint =
      "siftone: " + (input == "-" ? std::string("standard input") : std::string(input)) +
      " holds a Ctrl-Z at offset " + std::to_string(offset) + ", which ends DOS text: ";
  if (after < 0) {
    hint += "what follows it was not read";
  } else if (after == 1) {
    hint += "the 1 byte after it was not read";
  } else {
    hint += "the " + std::to_string(after) + " bytes after it were not read";
  }
  return hint + " (under /LF a Ctrl-Z is an ordinary byte)\n";
}

}  // namespace siftone::texts
