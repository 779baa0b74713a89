// The range words after /COLUMNS, /FIELDS and /LINES, read into the
// command line as given (the checks are the plan's, setup/plan.h).
#pragma once

#include <cstddef>

#include "base/message.h"
#include "setup/args.h"
#include "setup/command_line.h"

namespace siftone {

enum class RangeKind { kColumn, kLine, kField };

// A /COL..., /LINES... or /FIELDS word: a new range of the kind, with no
// range word yet. A column or field range makes its kind the key source.
void open_range(RangeKind kind, CommandLine& command_line);

// Reads the range word in `slot` (0-based) into the latest range of the
// kind: "a-b" or "a/b" (end form), or "a" with the count in the next slot
// (count form, which uses that slot up). Sets *used to the slots taken. A
// number above 2,147,483,647 is refused: false with *message and, when
// asked for, its line on standard error in *line. A field range "f-"
// (nothing after the dash) reaches to the last field.
bool read_range_word(ArgumentList& list, size_t slot, RangeKind kind, CommandLine& command_line,
                     size_t* used, Message* message, Message* line = nullptr);

}  // namespace siftone
