// Which lines of a run of equal keys are written: the selection mode, the
// group size, the run sizes that write anything, and the count before the
// lines.
#pragma once

#include <cstdint>

namespace siftone {

enum class SelectionMode { kUnique, kDuplicates };

struct RunRules {
  // The group size of /ALL: every line of a run is in the group.
  static constexpr int64_t kWholeRun = INT64_MAX;

  SelectionMode mode = SelectionMode::kUnique;
  int64_t group_size = 1;       // at least 1
  int64_t min_run = 1;          // runs of fewer lines write nothing
  int64_t max_run = INT64_MAX;  // runs of more lines write nothing
  bool count = false;           // the run's size before each line written
  // An empty line before the lines of each run that writes any (kPrepend),
  // or between two such runs (kSeparate): uniq's --all-repeated=METHOD.
  enum class Separator { kNone, kPrepend, kSeparate };
  Separator separator = Separator::kNone;
  // And one after the last run that writes any: uniq's --group=append and
  // --group=both.
  bool separator_at_end = false;

  bool unique() const { return mode == SelectionMode::kUnique; }
  bool whole_run() const { return group_size == kWholeRun; }
  // Whether the line at `position` of its run (from 1) is a candidate: one
  // of the first group-size lines under kUnique, one after them under
  // kDuplicates. Every engine asks this; written without a branch. The
  // second form is for an engine that holds the two values itself (on the
  // per-line path, where they stay in registers).
  bool candidate(int64_t position) const { return candidate(position, group_size, unique()); }
  static bool candidate(int64_t position, int64_t group_size, bool unique) {
    return (position <= group_size) == unique;
  }
  // Whether an empty line goes before a run's first line written, when a
  // run before it wrote lines or not.
  static bool separates(Separator separator, bool wrote_a_run) {
    return separator == Separator::kPrepend || (separator == Separator::kSeparate && wrote_a_run);
  }
  // Whether a run of `size` lines writes its candidates.
  bool writes_run(int64_t size) const { return size >= min_run && size <= max_run; }
  // Whether a run's size alone may keep its candidates from being written.
  bool filters_runs() const { return count || min_run > 1 || max_run < INT64_MAX; }
};

}  // namespace siftone
