// Test helpers of uniq's units: the output as bytes, the records run a
// line at a time through the run writer alone, and the same records cut
// into units, decided and settled; for the unit tests and the fuzz target.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "group/key_cutter.h"
#include "group/run_filter.h"
#include "group/uniq_run_writer.h"
#include "uniq/command_line.h"
#include "uniq/unit_runs.h"

namespace siftone::uniq::testing {

// The output as bytes.
class Bytes {
 public:
  explicit Bytes(char end) : end_(end) {}
  void line(std::string_view t) { (text += t) += end_; }
  void counted(uint64_t n, std::string_view t) {
    CountRoom room;
    text += count_prefix(static_cast<int64_t>(n), room);
    line(t);
  }
  void lines(std::string_view bytes, bool ended) {
    text += bytes;
    if (!ended) text += end_;
  }
  void separator() { text += end_; }
  void whole_lines(const char* data, size_t size, size_t) { text.append(data, size); }
  std::string text;

 private:
  char end_;
};

// The records of `input`, a line at a time through the run writer alone.
inline std::string line_at_a_time(const UniqCommand& command, const std::string& input) {
  const char end = command.zero_terminated ? '\0' : '\n';
  Bytes out(end);
  UniqRunWriter<Bytes> writer(command.runs, command.line_before, out);
  const KeyPieces pieces = KeyCutter(command.key).pieces();
  size_t at = 0;
  while (at < input.size()) {
    size_t stop = input.find(end, at);
    if (stop == std::string::npos) stop = input.size();
    const std::string_view line(input.data() + at, stop - at);
    const std::string_view key = pieces.piece(line);
    if (writer.in_run() && pieces.same(key, writer.key())) {
      writer.extend(RunPiece::line(line));
    } else {
      writer.start(RunPiece::line(line), key);
    }
    at = stop + 1;
  }
  writer.finish();
  return out.text;
}

// The same input cut into units at the record starts `cuts`, each decided
// on its own and settled in order.
inline std::string in_units(const UniqCommand& command, const std::string& input,
                            const std::vector<size_t>& cuts) {
  const char end = command.zero_terminated ? '\0' : '\n';
  Bytes out(end);
  Settler<Bytes> settler(command, out);
  UnitRuns unit(end);
  size_t begin = 0;
  for (size_t i = 0; i <= cuts.size(); ++i) {
    const size_t stop = i < cuts.size() ? cuts[i] : input.size();
    unit.clear();
    char* bytes = unit.room(stop - begin);
    input.copy(bytes, stop - begin, begin);
    unit.size = stop - begin;
    decide_unit(command, unit);
    settler.take(unit);
    begin = stop;
  }
  settler.finish();
  return out.text;
}

}  // namespace siftone::uniq::testing
