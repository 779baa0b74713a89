// What uniq's runs write, given to the output file: lines with their
// record ends, counts before lines, stretches of whole lines, and the
// empty line between groups.
#pragma once

#include <cstring>
#include <string_view>

#include "group/run_filter.h"
#include "group/uniq_run_writer.h"
#include "text/line_rules.h"
#include "text/line_writer.h"

namespace siftone::uniq {

// The output side of UniqRunWriter over an OutputFile whose text mode is
// kText (the line feed of Linux text or the NUL of -z; a line is written as
// it stands, whatever bytes it holds).
template <TextMode kText>
class OutputLines {
 public:
  explicit OutputLines(OutputFile& output) : output_(output) {}

  void line(std::string_view text) { output_.write_line<kText>(text); }
  void counted(uint64_t count, std::string_view text) {
    output_.write_line(count_prefix(static_cast<int64_t>(count), room_), text);
  }
  void separator() { output_.write_line<kText>({}); }
  // Whole lines with their ends, gathered elsewhere: to a regular file in
  // one write, with what the buffer holds.
  void whole_lines(char* data, size_t size, size_t room) { output_.write_lines(data, size, room); }
  // Lines with their ends as the input holds them (and the end of the
  // last one when not `ended`). A long stretch goes to the file in one
  // write where it is a regular file; a short one through the buffer.
  void lines(std::string_view bytes, bool ended) {
    constexpr char kEnd = line_end_byte(kText);
    if (!ended) {
      const char* last_end = static_cast<const char*>(memrchr(bytes.data(), kEnd, bytes.size()));
      const size_t whole = last_end ? static_cast<size_t>(last_end - bytes.data()) + 1 : 0;
      lines(bytes.substr(0, whole), true);
      line(bytes.substr(whole));
      return;
    }
    if (bytes.empty()) return;
    if (bytes.size() >= kStraightWrite) {
      output_.write_lines(const_cast<char*>(bytes.data()), bytes.size(), 0);
      return;
    }
    while (!bytes.empty()) {
      const size_t end = static_cast<size_t>(
          static_cast<const char*>(std::memchr(bytes.data(), kEnd, bytes.size())) - bytes.data());
      line(bytes.substr(0, end));
      bytes.remove_prefix(end + 1);
    }
  }

 private:
  // Stretches of at least this many bytes are written as they stand.
  static constexpr size_t kStraightWrite = 64 * 1024;

  OutputFile& output_;
  CountRoom room_;
};

}  // namespace siftone::uniq
