// The record loop's step under /UNSORTED: the keys cut as under the run
// switches, the unsorted grouping (group/unsorted_grouping.h) deciding,
// and the lines written to the output.
#pragma once

#include <cstdint>
#include <string_view>

#include "group/key_cutter.h"
#include "group/run_filter.h"
#include "group/unsorted_grouping.h"
#include "setup/plan.h"
#include "text/line_writer.h"

namespace siftone {

// A seed for the key table's hash, fresh for each run.
uint64_t fresh_hash_seed();

// Streaming (/GROUP=n, /DUPLICATES, /ALL alone): each line is written as
// it comes. Otherwise the totals decide at the end: a regular input file
// is read twice (`reads_twice`: the first read counts, the second writes,
// and only the keys are held); any other input holds its candidate lines
// until it ends.
class UnsortedStep {
 public:
  UnsortedStep(const RunPlan& plan, OutputFile& output, bool two_reads);

  bool reads_twice() const { return way_ == Way::kTwoReads; }

  // A kept line of the first (or only) read.
  void add(std::string_view line) {
    const std::string_view key = cutter_.cut(line);
    switch (way_) {
      case Way::kStreaming:
        if (grouping_.take(key)) output_.write_line(line);
        break;
      case Way::kHolding: grouping_.take_held(key, line); break;
      case Way::kTwoReads: grouping_.count(key); break;
    }
  }
  // A kept line of the second read. False when its key does not stand as
  // often in the input as on the first read: the input changed.
  bool add_again(std::string_view line) {
    int64_t total = 0;
    bool unknown = false;
    if (grouping_.decide_again(again_cutter_.cut(line), &total, &unknown)) {
      if (count_) {
        CountRoom room;
        output_.write_line(count_prefix(total, room), line);
      } else {
        output_.write_line(line);
      }
    }
    return !unknown;
  }
  // At the end of the input (of its first read): the held lines whose
  // key's total qualifies.
  void finish();

  int64_t dups() const { return grouping_.dups(); }
  int64_t written() const { return grouping_.written(); }
  int64_t unclosed_quotes() const { return cutter_.unclosed_quotes(); }

 private:
  enum class Way { kStreaming, kHolding, kTwoReads };

  OutputFile& output_;
  KeyCutter cutter_;
  // The second read's, so that the first read's count of unclosed quotes
  // stays the one reported.
  KeyCutter again_cutter_;
  Way way_;
  bool count_;
  UnsortedGrouping grouping_;
};

}  // namespace siftone
