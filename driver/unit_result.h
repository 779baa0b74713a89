// What a worker of the parallel pass leaves of one unit for the settling:
// the lines that wait for the seam, and the lines it decided, gathered with
// their line ends for one write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "text/line_rules.h"
#include "text/line_writer.h"

namespace siftone {

// Lines copied one after another, each with the record it came from (its
// number within the unit, from 1); kPadded bytes are readable from the
// start of every line.
class LineStore {
 public:
  void clear() {
    fill_ = 0;
    ends_.clear();
    records_.clear();
  }
  void add(std::string_view line, int64_t record) {
    reserve(line.size());
    copy_bytes(bytes_.data() + fill_, line.data(), line.size());
    fill_ += line.size();
    ends_.push_back(fill_);
    records_.push_back(record);
  }
  size_t size() const { return ends_.size(); }
  std::string_view line(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return {bytes_.data() + begin, ends_[i] - begin};
  }
  int64_t record(size_t i) const { return records_[i]; }

 private:
  void reserve(size_t size) {
    if (fill_ + size + kPadded > bytes_.size()) bytes_.resize((fill_ + size + kPadded) * 2);
  }
  std::vector<char> bytes_;
  size_t fill_ = 0;
  std::vector<size_t> ends_;
  std::vector<int64_t> records_;
};

// Lines with their line ends, as the output file takes them, gathered
// for one write; a line not kept is copied and not counted (the output's
// own trick for short lines). Room is kept before them for the lines the
// output holds before them (OutputFile::write_lines).
class WrittenLines {
 public:
  static constexpr size_t kRoom = 4096;
  // Longer lines are copied by the library, a wider step.
  static constexpr size_t kCopiedPadded = 256;
  explicit WrittenLines(TextMode mode) : end_(written_line_end(mode)) {}
  void clear() { fill_ = kRoom; }
  void add_if(std::string_view line, bool keep) {
    const size_t need = line.size() + end_.size();
    if (fill_ + need + kPadded > bytes_.size()) [[unlikely]] {
      // Kept from unit to unit: grown by a quarter, so that a slot holds
      // about what its largest unit wrote.
      const size_t size = fill_ + need + kPadded;
      bytes_.resize(size + std::max<size_t>(size / 4, 16 * 1024));
    }
    char* out = bytes_.data() + fill_;
    if (line.size() <= kPadded) {
      copy_padded(out, line.data());
    } else if (keep) {
      // The line's kPadded bytes after it are readable (a reader's line),
      // and as many are writable here.
      if (line.size() <= kCopiedPadded) {
        copy_bytes_padded(out, line.data(), line.size());
      } else {
        std::memcpy(out, line.data(), line.size());
      }
    }
    out[line.size()] = end_[0];
    if (end_.size() == 2) out[line.size() + 1] = end_[1];
    fill_ += keep ? need : 0;
  }
  // A kept line after `prefix` (the count of /COUNT).
  void add_after(std::string_view prefix, std::string_view line) {
    if (!prefix.empty()) {
      if (fill_ + prefix.size() > bytes_.size()) bytes_.resize(fill_ + prefix.size());
      std::memcpy(bytes_.data() + fill_, prefix.data(), prefix.size());
      fill_ += prefix.size();
    }
    add_if(line, true);
  }
  void write_to(OutputFile& output) {
    if (fill_ > kRoom) output.write_lines(bytes_.data() + kRoom, fill_ - kRoom, kRoom);
  }

 private:
  std::string_view end_;
  std::vector<char> bytes_;
  size_t fill_ = kRoom;
};

// What a worker leaves of one unit for the settling.
struct UnitResult {
  explicit UnitResult(TextMode mode) : body(mode) {}

  int64_t records = 0;
  bool last = false;             // nothing after it is read
  bool end_mark = false;         // DOS text: its bytes held the end of the file
  int64_t end_mark_at = -1;      // where in the file that mark stands
  bool first_line_feed = false;  // DOS text: its first line held a line feed
  // The unit holds a line longer than a unit: the worker left it unread,
  // for the settling to read itself (driver/streamed_unit.h), bytes
  // [begin, end) of the input.
  bool streamed = false;
  int64_t begin = 0, end = 0;
  // A stream's unit: cut where the stream waited (its lines go out before
  // the wait); and, ending with the end-of-file mark, bytes after the mark
  // came with it.
  bool idle = false;
  bool more_after_mark = false;

  // Lines decided in the unit (no /LINES, no run switch): the kept lines of
  // its first run wait in `head` for the seam; the lines after them are
  // decided, and those written stand in `body`.
  LineStore head;
  WrittenLines body;
  bool more_runs = false;  // a second run began in the unit
  int64_t body_dups = 0, body_written = 0, position_in_run = 0;
  int64_t runs_back = 0;  // inside the unit (the seam is the settling's)
  std::vector<char> first_key, last_key;

  // Otherwise every line that passed the search waits in `head`, with its
  // record, and the settling does the rest.

  void clear() {
    records = 0;
    last = end_mark = first_line_feed = more_runs = streamed = idle = more_after_mark = false;
    begin = end = 0;
    end_mark_at = -1;
    head.clear();
    body.clear();
    body_dups = body_written = position_in_run = runs_back = 0;
    first_key.clear();
    last_key.clear();
  }
};

}  // namespace siftone
