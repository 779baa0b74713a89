// Cutting a regular file into units for a parallel pass: stretches that
// each begin where a line begins, so that a line reader started at a
// unit's first byte finds the same lines there as one reader from the
// start of the file would.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "platform/range_source.h"
#include "text/line_rules.h"

namespace siftone {

// Where the bytes of `window` allow a cut: the offset in the window of the
// first byte of a line, found from the bytes around it alone, or
// kNoCut. Offset 0 is never one: window[0] is only looked at as the byte
// before. Linux text: right after a line feed; NUL-ended records: right
// after a NUL. DOS text: right after a
// carriage return whose byte before is no LF, NUL or end-of-file mark
// (after any other byte a carriage return ends a line, whatever came
// before), and after the line feed that follows it; with no line feed
// there, only when the next byte is no NUL (a NUL would be dropped, and a
// line feed after it would still belong to the line end).
inline constexpr size_t kNoCut = static_cast<size_t>(-1);
size_t first_cut(TextMode mode, const char* window, size_t size);

// Hands out the units of the file in order: each of about `unit_size`
// bytes, longer where no cut is found within the next `window` bytes (the
// windows grow while none is); where a line runs on far past that, the
// unit ends at the last line start before it. In DOS text the first end-of-file mark
// seen in a window ends the last unit right after it. In Linux text (and
// NUL-ended records) the bytes after the last line feed (NUL) of the file
// are a unit of their own, so that every other unit ends with a line end.
class UnitCutter {
 public:
  struct Unit {
    off_t begin = 0;
    off_t end = 0;
    bool last = false;  // nothing of the file is read after it
    // Linux text and NUL-ended records, with `open_long_lines`: the unit
    // is one line far longer than a unit, which ends at the first line end
    // after `begin` (or the file's end); `end` is not known yet: the next
    // unit begins there, and the next call looks for it.
    bool open = false;
  };

  // Reads `file`, which outlives the cutter. `open_long_lines`: a line far
  // longer than a unit is handed out open (Linux text, NUL-ended records),
  // before its end is found, so that its reader need not wait for the look.
  UnitCutter(const PositionalFile& file, TextMode mode, size_t unit_size, size_t window,
             bool open_long_lines = false);

  // The next unit; false once the last was handed out. A failed read
  // throws FatalError.
  bool next(Unit* unit);

 private:
  // The end of the unit that begins at `begin`; *last when it is the last.
  off_t cut_after(off_t begin, bool* last);
  // DOS text, where no window showed a cut: the first line start at or
  // after `target` (the last one before it, when none comes soon after), found by reading the text
  // from `begin` (a line start) byte by byte under the reader's rules; *last when the file or its
  // end-of-file mark comes first.
  off_t exact_cut(off_t begin, off_t target, bool* last);
  // Linux text and NUL-ended records, the last stretch [begin, end): where
  // its last line feed (NUL) is followed by bytes that end no line, they
  // become a unit of their own. DOS text: the last line feed, for a line
  // far longer than a unit.
  off_t last_line_feed_end(off_t begin, off_t end);
  // Linux text and NUL-ended records: the first line start after the byte
  // at `from` (or the file's end, *last then).
  off_t line_end_after(off_t from, bool* last);

  const PositionalFile& file_;
  TextMode mode_;
  size_t unit_size_;
  size_t window_;
  off_t next_begin_ = 0;
  off_t tail_end_ = -1;  // a Linux or NUL tail waits to be handed out: [next_begin_, tail_end_)
  bool open_long_lines_;
  bool opened_ = false;   // cut_after() found a line far longer than a unit
  off_t open_from_ = -1;  // an open unit was handed out: its end is looked for from here
  bool done_ = false;
  std::vector<char> bytes_;
};

}  // namespace siftone
