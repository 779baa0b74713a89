#include "driver/streamed_unit.h"

#include <optional>

#include "group/record_text.h"
#include "platform/range_source.h"
#include "search/line_filter.h"
#include "text/line_reader.h"

namespace siftone {

StreamedUnit stream_unit(int fd, off_t begin, off_t end, TextMode mode, bool trim,
                         size_t block_size, search::LineFilter* filter,
                         const std::function<void(std::string_view, int64_t, int64_t)>& take) {
  const bool dos = mode == TextMode::kDos;
  const PositionalFile file(fd);
  RangeSource source(file, begin, end, dos ? std::optional<char>(kEndOfFileMark) : std::nullopt);
  LineReader reader(source, block_size, mode);
  StreamedUnit unit;
  std::string_view line;
  while (reader.next(&line)) {
    if (unit.records == 0 && dos) unit.first_line_feed = reader.first_line_held_line_feed();
    if (trim) line = without_trailing_blanks(line);
    ++unit.records;
    if (filter == nullptr || filter->keep(line)) {
      const int64_t at = reader.offset_of(line.data());
      take(line, unit.records, at < 0 ? -1 : static_cast<int64_t>(begin) + at);
    }
  }
  unit.end_mark = source.held_end_mark();
  if (unit.end_mark) unit.end_mark_at = static_cast<int64_t>(begin) + reader.end_mark().offset;
  return unit;
}

}  // namespace siftone
