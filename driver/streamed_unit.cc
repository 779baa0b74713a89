/*
 * Reads one unit line by line and hands the lines that pass the filter to a callback. The three
 * entry points differ in the byte source they set up: a fixed range, a range that runs to the next
 * line end, or a source the caller lends. They all share stream_lines, which pulls lines from a
 * LineReader, trims, counts and filters them, and turns places in the reading into places in the
 * input by adding `begin`.
 */
#include "driver/streamed_unit.h"

#include <cstring>
#include <optional>

#include "group/record_text.h"
#include "platform/range_source.h"
#include "search/line_filter.h"
#include "text/line_reader.h"

namespace siftone {

namespace {

// A regular file from `begin` up to its first line end (Linux text or
// NUL-ended records) after it, or its end: the bytes of an open unit.
class ToLineEndSource final : public ByteSource {
 public:
  ToLineEndSource(const PositionalFile& file, off_t begin, char end)
      : file_(file), at_(begin), end_(end) {}
  BlockRead read(char* into, size_t size) override {
    if (done_) return {0, false};
    const size_t got = file_.read_at(at_, into, size);
    at_ += static_cast<off_t>(got);
    if (got < size) done_ = true;
    // The block may run past the line end, so only the bytes up to and including it are reported:
    // "abc\ndef" found at index 3 gives 4. at_ then stands too far on, which does no harm because
    // done_ stops further reads.
    if (const void* found = std::memchr(into, end_, got)) {
      done_ = true;
      return {static_cast<size_t>(static_cast<const char*>(found) - into) + 1, false};
    }
    return {got, false};
  }

 private:
  const PositionalFile& file_;
  off_t at_;
  char end_;
  bool done_ = false;
};

// The lines of `source`; `offsets`: each line's place in the input is
// `begin` + its offset in the reading.
StreamedUnit stream_lines(ByteSource& source, int64_t begin, bool offsets, TextMode mode, bool trim,
                          size_t block_size, search::LineFilter* filter,
                          const std::function<void(std::string_view, int64_t, int64_t)>& take) {
  const bool dos = mode == TextMode::kDos;
  LineReader reader(source, block_size, mode);
  StreamedUnit unit;
  std::string_view line;
  while (reader.next(&line)) {
    if (unit.records == 0 && dos) unit.first_line_feed = reader.first_line_held_line_feed();
    if (trim) line = without_trailing_blanks(line);
    ++unit.records;
    if (filter == nullptr || filter->keep(line)) {
      const int64_t at = offsets ? reader.offset_of(line.data()) : -1;
      // A negative offset stays -1 and is not shifted by `begin`; with `begin` 4096, offset 10
      // becomes 4106.
      take(line, unit.records, at < 0 ? -1 : begin + at);
    }
  }
  unit.stopped = reader.stopped();
  if (reader.end_mark().offset >= 0) unit.end_mark_at = begin + reader.end_mark().offset;
  return unit;
}

}  // namespace

StreamedUnit stream_unit(int fd, off_t begin, off_t end, TextMode mode, bool trim,
                         size_t block_size, search::LineFilter* filter,
                         const std::function<void(std::string_view, int64_t, int64_t)>& take) {
  const PositionalFile file(fd);
  RangeSource source(file, begin, end,
                     mode == TextMode::kDos ? std::optional<char>(kEndOfFileMark) : std::nullopt);
  StreamedUnit unit =
      stream_lines(source, static_cast<int64_t>(begin), true, mode, trim, block_size, filter, take);
  unit.end_mark = source.held_end_mark();
  // stream_lines set the place from the reader alone; without a mark held by the source it goes
  // back to -1, so both fields agree.
  if (!unit.end_mark) unit.end_mark_at = -1;
  return unit;
}

StreamedUnit stream_open_unit(int fd, off_t begin, TextMode mode, bool trim, size_t block_size,
                              search::LineFilter* filter,
                              const std::function<void(std::string_view, int64_t, int64_t)>& take) {
  const PositionalFile file(fd);
  ToLineEndSource source(file, begin, line_end_byte(mode));
  return stream_lines(source, static_cast<int64_t>(begin), true, mode, trim, block_size, filter,
                      take);
}

StreamedUnit stream_source_lines(
    ByteSource& source, int64_t begin, TextMode mode, bool trim, size_t block_size,
    search::LineFilter* filter,
    const std::function<void(std::string_view, int64_t, int64_t)>& take) {
  // `begin` still matters without line offsets: it places the end mark.
  return stream_lines(source, begin, false, mode, trim, block_size, filter, take);
}

}  // namespace siftone
