// The grouping step with the run switches: counts before the lines
// (/COUNT), run-size filters (/MIN=k, /MAX=k), the whole run as the group
// (/ALL), keys folded (/FOLD) or cut from fields (/FIELDS, /SEP=c). A run
// without any of them takes Grouping (group/grouping.h), whose path stays
// as it was.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "group/held_lines.h"
#include "group/key_cutter.h"
#include "group/key_rule.h"
#include "group/run_counter.h"
#include "group/run_rules.h"

namespace siftone {

// True when the key or the rules call for RunFilter: a run switch was
// given.
bool needs_run_filter(const KeySpec& key, const RunRules& rules);

// Where RunFilter writes the lines it lets through, in input order. Each
// line is written with `prefix` before it: the count under /COUNT, empty
// otherwise. The views are valid only during the call.
class LineSink {
 public:
  virtual void write(std::string_view prefix, std::string_view line) = 0;
  // The same for a line with kPadded bytes readable after its end.
  virtual void write_padded(std::string_view prefix, std::string_view line) { write(prefix, line); }

 protected:
  ~LineSink() = default;
};

// The count before a line, as uniq -c writes it: right-aligned in 7
// positions, then one blank; a wider number is written whole. The text is
// built in `room`.
using CountRoom = std::array<char, 24>;
std::string_view count_prefix(int64_t count, CountRoom& room);

// Runs of equal keys among the kept lines, and which lines of each run
// reach the sink. A line of a run is a candidate as under Grouping (the
// first group-size lines under /UNIQUE, the lines after them under
// /DUPLICATES; every line under /ALL); the candidates of a run are written
// only when the run has at least min_run and at most max_run lines.
//
// A candidate is written at once when that is already decided; otherwise
// it waits, copied into a buffer that only grows, until it is: under
// /COUNT until the run ends; under /MIN=k until the run reaches k lines;
// under /MAX=k until the run ends or passes k lines (then the waiting
// lines and the rest of the run are dropped). Memory grows with the lines
// that wait, never with the input. Under the rules' separator an empty
// line (a line written too) goes before a run's first line written, or
// between two runs that write lines, and after the last one under
// separator_at_end.
//
// REQUIRES: the rules passed the plan's checks.
class RunFilter {
 public:
  RunFilter(const KeySpec& key, const RunRules& rules, LineSink& sink);
  RunFilter(const RunFilter&) = delete;
  RunFilter& operator=(const RunFilter&) = delete;

  // Adds the next kept line: writes to the sink what is decided now (the
  // lines of the run that ended, waiting ones released in a batch, and
  // this line). The line need not outlive the call. Inline: it is the
  // per-line path of the record loop.
  void add(std::string_view line) { add_cut(line, cutter_.cut(line)); }

  // From here to end_in_place(), the lines added stand in one buffer that
  // stays put, kPadded bytes readable after each: a key that is a piece of
  // its line is compared where it stands, and a line that waits is held by
  // its place there, not copied; end_in_place() copies what is still
  // needed, before the buffer moves.
  void begin_in_place() { in_place_ = true; }
  void end_in_place() {
    in_place_ = false;
    keep_key();
    for (const std::string_view line : placed_) held_.add(line);
    placed_.clear();
  }

  // add() for lines[i], i from `from` up to `count`, those that `kept`
  // (when given) marks, in place (between begin_in_place() and
  // end_in_place()). Stops before a line longer than `longest`, returning
  // its index (count when all are added).
  size_t add_lines(const std::string_view* lines, const bool* kept, size_t from, size_t count,
                   size_t longest) {
    size_t i = from;
    for (; i < count; ++i) {
      // Runs that write their first line after their size: their own
      // loop, from a run begun among these lines on.
      if (counts_first_ && key_placed_) return add_first_counted(lines, kept, i, count, longest);
      if (kept != nullptr && !kept[i]) continue;
      if (lines[i].size() > longest) return i;
      add(lines[i]);
    }
    return i;
  }

  // add() for a line whose first byte stands at `offset` of what `reread`
  // reads (the input file): a long key that begins its line is remembered
  // by its place there, not copied (Grouping::decide_at).
  void add_at(std::string_view line, int64_t offset, const KeyRereader& reread) {
    keep_key();
    const std::string_view key = cutter_.cut(line);
    if (key.size() <= PreviousKey::kLongKey || key.data() != line.data()) {
      add_cut(line, key);
      return;
    }
    const bool same = previous_.same(key);
    if (!same) {
      runs_back_ += previous_.above(key);
      end_run();
      previous_.remember_at(offset, key.size(), reread);
      run_dropped_ = false;
    }
    decide(line, counter_.next(same));
  }

  // At the end of the input: writes what the last run lets through. An
  // early end (Esc, a signal, a failure) does not call it: the lines still
  // waiting are dropped with the filter.
  void finish();

  // Lines whose key equals the previous kept line's, as Grouping counts.
  int64_t dups() const { return counter_.dups(); }
  // Lines that have reached the sink.
  int64_t written() const { return written_; }
  // The runs whose key sorts below the run's before it (Grouping::runs_back).
  int64_t runs_back() const { return runs_back_; }
  // Lines keyed whose CSV quote did not close.
  int64_t unclosed_quotes() const { return cutter_.unclosed_quotes(); }
  // Lines waiting for their run's size.
  size_t waiting() const { return held_.size() + placed_.size(); }

 private:
  void add_cut(std::string_view line, std::string_view key) {
    if (key_placed_) {
      const bool same = key.size() == placed_key_.size() &&
                        same_bytes(key.data(), placed_key_.data(), key.size());
      if (!same) {
        runs_back_ += PreviousKey::key_above(placed_key_, key);
        start_run(line, key);
      }
      decide(line, counter_.next(same));
      return;
    }
    const bool same = previous_.same(key);
    if (!same) {
      runs_back_ += previous_.above(key);
      start_run(line, key);  // the run that ends is decided on its size first
    }
    decide(line, counter_.next(same));
  }
  // add_lines() where each run writes only its first line, after its size,
  // from a run whose key and line stand among these lines: the run's first
  // line and key compared and written where they stand.
  size_t add_first_counted(const std::string_view* lines, const bool* kept, size_t from,
                           size_t count, size_t longest) {
    const size_t prefix = prefix_length_;
    const char* key_at = placed_key_.data();
    size_t key_size = placed_key_.size();
    std::string_view first = placed_.front();
    int64_t position = counter_.position(), dups = 0, runs_back = 0;
    size_t i = from;
    for (; i < count; ++i) {
      if (kept != nullptr && !kept[i]) continue;
      const std::string_view line = lines[i];
      if (line.size() > longest) [[unlikely]]
        break;
      const size_t size = std::min(line.size(), prefix);
      const bool same =
          size == key_size && (size <= 256 ? same_bytes_padded(line.data(), key_at, size)
                                           : std::memcmp(line.data(), key_at, size) == 0);
      if (same) {
        ++position;
        ++dups;
        continue;
      }
      runs_back += PreviousKey::key_above_padded(key_at, key_size, line.data(), size);
      CountRoom room;
      if (!run_wrote_) [[unlikely]]
        separate();
      sink_.write_padded(count_prefix(position, room), first);
      ++written_;
      run_wrote_ = false;
      first = line;
      key_at = line.data();
      key_size = size;
      position = 1;
    }
    counter_.add_counted(dups, position);
    runs_back_ += runs_back;
    placed_.front() = first;
    placed_key_ = {key_at, key_size};
    return i;
  }
  void start_run(std::string_view line, std::string_view key) {
    end_run();
    // A key cut into the cutter's own room is copied.
    const auto at = reinterpret_cast<uintptr_t>(key.data());
    const auto line_at = reinterpret_cast<uintptr_t>(line.data());
    key_placed_ =
        in_place_ && !key.empty() && at >= line_at && at + key.size() <= line_at + line.size();
    if (key_placed_)
      placed_key_ = key;
    else
      previous_.remember(key);
    run_dropped_ = false;
    run_wrote_ = false;
  }
  // The key held by its place, copied.
  void keep_key() {
    if (!key_placed_) return;
    previous_.remember(placed_key_);
    key_placed_ = false;
  }
  void decide(std::string_view line, bool candidate) {
    if (run_dropped_) return;
    const int64_t run_size = counter_.position();
    if (run_size > max_run_) {
      drop_held();
      run_dropped_ = true;
      return;
    }
    if (decided_at_min_ && run_size >= min_run_) {
      if (waiting() != 0) release({});
      if (candidate) write({}, line);
    } else if (candidate) {
      hold(line);
    }
  }
  void end_run();
  void hold(std::string_view line);
  void release(std::string_view prefix);
  void write(std::string_view prefix, std::string_view line) {
    if (!run_wrote_) [[unlikely]]
      separate();
    sink_.write(prefix, line);
    ++written_;
  }
  // The empty line before a run's first line written, as the rules ask.
  void separate() {
    run_wrote_ = true;
    if (RunRules::separates(separator_, wrote_a_run_)) {
      sink_.write({}, {});
      ++written_;
    }
    wrote_a_run_ = true;
  }
  void drop_held() {
    if (!held_.empty()) held_.clear();
    placed_.clear();
  }

  LineSink& sink_;
  KeyCutter cutter_;
  RunCounter counter_;
  PreviousKey previous_;
  int64_t runs_back_ = 0;
  bool count_;
  int64_t min_run_;
  int64_t max_run_;
  // Neither /COUNT nor /MAX: a run writes as soon as it has min_run lines.
  bool decided_at_min_;
  bool run_dropped_ = false;
  RunRules::Separator separator_;
  bool separator_at_end_;
  bool run_wrote_ = false;    // a line of the current run was written
  bool wrote_a_run_ = false;  // a line of any run was
  HeldLines held_;
  // Each run writes only its first line, after its size (/COUNT alone),
  // and the key is the line's first prefix_length_ bytes.
  bool counts_first_;
  size_t prefix_length_;
  // In place: the key of the current run where it stands (key_placed_),
  // and the lines that wait after those held, by their place.
  bool in_place_ = false;
  bool key_placed_ = false;
  std::string_view placed_key_;
  std::vector<std::string_view> placed_;
  int64_t written_ = 0;
};

}  // namespace siftone
