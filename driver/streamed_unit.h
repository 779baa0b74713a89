// A unit of the parallel pass that holds a line longer than a unit: the
// settling reads it itself, a block at a time, as the one pass reads, so
// that its long line is held once and never copied by a worker.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "text/line_rules.h"

namespace siftone {

class ByteSource;

namespace search {
class LineFilter;
}

// A unit this many times a unit's size or longer holds a line far longer
// than a unit (the cutter ends a unit at the first line start past its
// size, or before a line that runs on). A worker holds such a line three
// or four times over (its reader, the lines that wait for the seam, the
// keys at the unit's ends), the settling's reader once.
inline constexpr size_t kStreamedUnitFactor = 2;

// What the unit held, for the counts and the ending.
struct StreamedUnit {
  int64_t records = 0;
  bool end_mark = false;         // DOS text: its bytes held the end of the file
  int64_t end_mark_at = -1;      // where in the file that mark stands
  bool first_line_feed = false;  // DOS text: its first line held a line feed
  bool stopped = false;          // a wait of the source ended the reading (Esc)
};

// Reads [begin, end) of `fd` in `mode` through a reader of its own; each
// line (without its trailing blanks when `trim`), when `filter` is null or
// keeps it,
// goes to `take` with its record's number within the unit (from 1) and the
// offset of its first byte in the file (-1 in DOS text, whose lines may
// lack bytes of the file). The reader's block is `block_size` bytes; a
// line holds about its own size. A failed read throws FatalError.
StreamedUnit stream_unit(int fd, off_t begin, off_t end, TextMode mode, bool trim,
                         size_t block_size, search::LineFilter* filter,
                         const std::function<void(std::string_view, int64_t, int64_t)>& take);

// The same for a unit handed out open (UnitCutter::Unit::open, Linux text
// and NUL-ended records): from `begin` up to the first line end after it,
// or the file's end.
StreamedUnit stream_open_unit(int fd, off_t begin, TextMode mode, bool trim, size_t block_size,
                              search::LineFilter* filter,
                              const std::function<void(std::string_view, int64_t, int64_t)>& take);

// The same for the lines of `source` (a stream's lent unit, which begins
// at the stream's byte `begin`): each line's offset is -1 (a stream is not
// read again), and the end-of-file mark is the caller's to learn of.
StreamedUnit stream_source_lines(
    ByteSource& source, int64_t begin, TextMode mode, bool trim, size_t block_size,
    search::LineFilter* filter,
    const std::function<void(std::string_view, int64_t, int64_t)>& take);

}  // namespace siftone
