// A unit of uniq's input, whole records held together: its runs found and
// the runs that begin and end inside it decided (by whoever reads it), and
// the units settled in input order (by the one writer), where each unit's
// first run joins the run before it. The one pass and the parallel pass
// both go this way, so that they write the same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "group/key_cutter.h"
#include "group/run_counter.h"
#include "group/run_filter.h"
#include "group/uniq_run_writer.h"
#include "text/byte_masks.h"
#include "text/line_rules.h"
#include "uniq/command_line.h"

namespace siftone::uniq {

// Lines decided in a unit, gathered as the output will hold them.
class Gathered {
 public:
  // Bytes kept free before the lines: the writer may put the lines it
  // holds there and write both at once.
  static constexpr size_t kRoomBefore = 4096;

  explicit Gathered(char end) : end_(end) {}
  void clear() { fill_ = kRoomBefore; }
  char* data() { return bytes_.data() + kRoomBefore; }
  size_t size() const { return fill_ - kRoomBefore; }

  void line(std::string_view text) {
    char* out = room(text.size() + 1);
    copy_bytes(out, text.data(), text.size());
    out[text.size()] = end_;
    fill_ += text.size() + 1;
  }
  void counted(uint64_t count, std::string_view text) {
    const std::string_view prefix = count_prefix(static_cast<int64_t>(count), count_room_);
    char* out = room(prefix.size());
    copy_bytes(out, prefix.data(), prefix.size());
    fill_ += prefix.size();
    line(text);
  }
  void lines(std::string_view bytes, bool ended) {
    char* out = room(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    fill_ += bytes.size();
    if (!ended) out[bytes.size()] = end_, ++fill_;
  }
  void separator() { line({}); }
  void whole_lines(char* data, size_t size, size_t) { lines({data, size}, true); }

 private:
  char* room(size_t size) {
    if (fill_ + size > bytes_.size()) bytes_.resize((fill_ + size) * 2);
    return bytes_.data() + fill_;
  }

  char end_;
  std::vector<char> bytes_;
  size_t fill_ = kRoomBefore;
  CountRoom count_room_;
};

// One unit: its bytes (whole records; only the input's last one may lack
// its end), and once decided, its first run and its last (either may go
// on across a seam) and the lines it decided of the runs between them.
struct UnitRuns {
  // Bytes readable past the unit's own, for the 64-byte scans.
  static constexpr size_t kPadding = 64;
  static_assert(kPadding >= kPadded);

  explicit UnitRuns(char end) : middle(end) {}
  // Room for `size` bytes of records and the padding after them.
  char* room(size_t records_size) {
    if (bytes.size() < records_size + kPadding) bytes.resize(records_size + kPadding);
    return bytes.data();
  }
  void clear() {
    size = 0;
    records = 0;
    one_run = true;
    middle.clear();
    separator_left_out = false;
    wrote_a_run = false;
    last = false;
  }

  std::vector<char> bytes;
  size_t size = 0;
  uint64_t records = 0;
  RunPiece first_run;
  bool one_run = true;
  RunPiece last_run;
  Gathered middle;
  bool separator_left_out = false;
  bool wrote_a_run = false;
  bool last = false;  // the input's last unit
};

namespace unit_detail {

// Calls take(begin, end) for each record of the unit's bytes, in order:
// the record's bytes are [begin, end) and its end byte, if any, at end.
template <char kEnd, class Take>
inline void for_each_record(const char* base, size_t size, Take take) {
  size_t start = 0;
#if defined(__SSE2__)
  for (size_t chunk = 0; chunk < size; chunk += 64) {
    uint64_t mask = byte_mask<kEnd>(base + chunk);
    if (size - chunk < 64) mask &= (uint64_t{1} << (size - chunk)) - 1;
    while (mask != 0) {
      const size_t end = chunk + static_cast<size_t>(__builtin_ctzll(mask));
      mask &= mask - 1;
      take(start, end);
      start = end + 1;
    }
  }
#else
  while (start < size) {
    const void* found = std::memchr(base + start, kEnd, size - start);
    if (found == nullptr) break;
    const size_t end = static_cast<size_t>(static_cast<const char*>(found) - base);
    take(start, end);
    start = end + 1;
  }
#endif
  if (start < size) take(start, size);
}

// The runs of the unit. `kFirstLineOnly`: each run that begins and ends
// inside the unit is written as its first line or not at all (neither
// --group nor -D), decided here at once.
template <char kEnd, bool kWholeLine, bool kFirstLineOnly>
void decide(const UniqCommand& command, UnitRuns& unit) {
  const KeyPieces pieces = KeyCutter(command.key).pieces();
  const RunRules& rules = command.runs;
  const char* const base = unit.bytes.data();
  const size_t size = unit.size;
  Gathered& middle = unit.middle;
  UniqRunWriter<Gathered, true> writer(rules, command.line_before, middle);
  writer.leave_first_separator_out();
  // Where each line stands in its run.
  RunCounter counter(rules);
  // The run so far: its first line [first, first_end), its last line
  // [last, last_end), its key; its lines are the counter's position.
  size_t first = 0, first_end = 0, last = 0, last_end = 0;
  std::string_view run_key;
  uint64_t records = 0;
  bool in_first_run = true;
  auto piece = [&] {
    const bool ended = last_end < size;
    return RunPiece{{base + first, first_end - first},
                    {base + last, last_end - last},
                    static_cast<uint64_t>(counter.position()),
                    {base + first, last_end + ended - first},
                    ended};
  };
  for_each_record<kEnd>(base, size, [&](size_t begin, size_t end) {
    const std::string_view line(base + begin, end - begin);
    const std::string_view key = kWholeLine ? line : pieces.piece_padded(line);
    if (records++ > 0) [[likely]] {
      // Every line of the unit has kPadded bytes readable after its end.
      const bool same = kWholeLine ? key.size() == run_key.size() &&
                                         same_bytes_padded(key.data(), run_key.data(), key.size())
                                   : pieces.same_padded(key, run_key);
      if (same) {
        last = begin;
        last_end = end;
        counter.next(true);
        return;
      }
      if (in_first_run) [[unlikely]] {
        unit.first_run = piece();
        in_first_run = false;
      } else if constexpr (kFirstLineOnly) {
        // The run's first line is its one candidate; its size decides.
        const int64_t run_lines = counter.position();
        if (rules.writes_run(run_lines)) {
          const std::string_view first_line(base + first, first_end - first);
          if (rules.count) {
            middle.counted(static_cast<uint64_t>(run_lines), first_line);
          } else {
            middle.line(first_line);
          }
        }
      } else {
        writer.start(piece(), run_key);
      }
    }
    first = last = begin;
    first_end = last_end = end;
    run_key = key;
    counter.next(false);
  });
  unit.records = records;
  if (records == 0) return;
  const RunPiece final_run = piece();
  if (in_first_run) {
    unit.first_run = final_run;
    return;
  }
  if (writer.in_run()) writer.end_run();
  unit.one_run = false;
  unit.last_run = final_run;
  unit.separator_left_out = writer.separator_left_out();
  unit.wrote_a_run = writer.wrote_a_run();
}

template <char kEnd, bool kWholeLine>
void decide(const UniqCommand& command, UnitRuns& unit) {
  if (UniqRunWriter<Gathered, true>::first_line_only(command.runs, command.line_before)) {
    decide<kEnd, kWholeLine, true>(command, unit);
  } else {
    decide<kEnd, kWholeLine, false>(command, unit);
  }
}

}  // namespace unit_detail

// Finds the unit's runs and decides those that begin and end inside it.
inline void decide_unit(const UniqCommand& command, UnitRuns& unit) {
  const bool whole = KeyCutter(command.key).pieces().whole_line();
  if (command.zero_terminated) {
    whole ? unit_detail::decide<'\0', true>(command, unit)
          : unit_detail::decide<'\0', false>(command, unit);
  } else {
    whole ? unit_detail::decide<'\n', true>(command, unit)
          : unit_detail::decide<'\n', false>(command, unit);
  }
}

// Takes the decided units in input order and writes them to `Out` (as
// UniqRunWriter's, with whole_lines(data, size, room) for a unit's decided
// lines, `room` bytes before them free to be written over):
// each unit's first run joins the run before it or begins a new one, the
// lines decided inside the unit follow, and its last run waits for the
// next.
template <class Out>
class Settler {
 public:
  Settler(const UniqCommand& command, Out& out)
      : pieces_(KeyCutter(command.key).pieces()),
        out_(out),
        writer_(command.runs, command.line_before, out_) {}

  void take(UnitRuns& unit) {
    if (unit.records == 0) return;
    const std::string_view key = pieces_.piece(unit.first_run.first);
    if (writer_.in_run() && pieces_.same(key, writer_.key())) {
      writer_.extend(unit.first_run);
    } else {
      writer_.start(unit.first_run, key);
    }
    if (unit.one_run) return;
    writer_.end_run();
    if (unit.separator_left_out && writer_.wrote_a_run()) out_.separator();
    if (unit.middle.size() > 0)
      out_.whole_lines(unit.middle.data(), unit.middle.size(), Gathered::kRoomBefore);
    writer_.runs_written_before(unit.wrote_a_run);
    writer_.start(unit.last_run, pieces_.piece(unit.last_run.first));
  }
  // At the end of the input.
  void finish() { writer_.finish(); }

 private:
  const KeyPieces pieces_;
  Out& out_;
  UniqRunWriter<Out> writer_;
};

}  // namespace siftone::uniq
