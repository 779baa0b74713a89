// Column and line ranges: the range words after /COLUMNS and /LINES, and
// the checks and echo lines at the end of set-up.
#pragma once

#include <string>
#include <string_view>

#include "base/message.h"
#include "setup/args.h"
#include "setup/settings.h"

namespace siftone {

class Console;

enum class RangeKind { kColumn, kLine, kField };

// A /COL..., /LINES... or /FIELDS word: a new range whose first number is 0
// until its range word fills it. A column or field range makes its kind
// the key source.
void open_range(RangeKind kind, Settings& settings);

// Reads the range word in `slot` (0-based) into the latest range of the
// kind: "a-b" or "a/b" (end form), or "a" with the count in the next slot
// (count form, which uses that slot up). Sets *used to the slots taken. A
// number above 2,147,483,647 is refused: false with *message and, when
// asked for, its line on standard error in *line. A field range "f-"
// (nothing after the dash) reaches to the last field.
bool read_range_word(ArgumentList& list, size_t slot, RangeKind kind, Settings& settings,
                     size_t* used, Message* message, Message* line = nullptr);

// The column checks and echo lines (skipped under /C), or the field checks
// and echo lines when the key comes from fields, then the line checks and
// echo lines. The ranges of the kind that is not the key source are set
// aside: not checked, not echoed, not used. False with *message (and its
// line on standard error in *line, when asked for) at the first failing
// range.
bool check_ranges(Settings& settings, Console& console, Message* message, Message* line = nullptr);

// The piece of `line` that a column range takes: it starts at column
// `first` (from 1) and is at most `length` long; a range reaching outside
// the line yields the part inside it.
inline std::string_view column_piece(std::string_view line, int64_t first, int64_t length) {
  int64_t begin = first - 1;
  int64_t end = begin + length;
  if (begin < 0) begin = 0;
  if (end > static_cast<int64_t>(line.size())) end = static_cast<int64_t>(line.size());
  if (end <= begin) return {};
  return line.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

}  // namespace siftone
