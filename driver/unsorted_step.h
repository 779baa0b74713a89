// The record loop's step under /UNSORTED: the keys cut as under the run
// switches, the unsorted grouping (group/unsorted_grouping.h) deciding,
// and the lines written to the output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "driver/unsorted_spill.h"
#include "group/key_cutter.h"
#include "group/run_filter.h"
#include "group/unsorted_grouping.h"
#include "setup/plan.h"
#include "text/line_writer.h"

namespace siftone {

// A seed for the key table's hash, fresh for each run.
uint64_t fresh_hash_seed();

// What the grouping may hold under a memory limit of `limit` bytes (0: no
// limit): the limit less what the program holds beside it (its code, the
// reader's, the output's and the spill's buffers), 8 MiB or half of a
// smaller limit.
size_t held_budget(int64_t limit);

// Streaming (/GROUP=n, /DUPLICATES, /ALL alone): each line is written as
// it comes. Otherwise the totals decide at the end: a regular input file
// is read twice (`reads_twice`: the first read counts, the second writes,
// and only the keys are held); any other input holds its candidate lines
// until it ends. Where the keys and lines held would pass the memory
// limit, the run spills (driver/unsorted_spill.h): the lines after are
// decided at the end, partition by partition, and written in input order.
// A regular file whose first read spills is read again whole into the
// spill.
class UnsortedStep {
 public:
  UnsortedStep(const RunPlan& plan, OutputFile& output, bool two_reads);

  bool reads_twice() const { return way_ == Way::kTwoReads; }

  // A kept line of the first (or only) read, and of the second: it waits
  // in the batch, which end_batch() decides. The line must stay valid
  // until then (the lines of one block of the reader do).
  void add(std::string_view line) {
    if (!counting_) return;
    batch(line, cutter_.cut(line));
  }
  void add_again(std::string_view line) { batch(line, again_cutter_.cut(line)); }
  // Decides the lines taken since the last call, in their order, the
  // memory of their lookups asked for together; writes what they let
  // through. False when a line of the second read has a key that does not
  // stand as often in the input as on the first read: the input changed.
  bool end_batch() {
    if (lines_.empty()) return true;
    return second_read_ ? decide_again() : decide();
  }
  // After the first read: the second read's lines are taken from now on.
  void start_second_read() { second_read_ = true; }
  // At the end of the input (of its first read): the held lines whose
  // key's total qualifies.
  void finish();
  // The lines of a spill decided and written, in input order, `stop` asked
  // now and then (true ends it: false from here). At the end of the input
  // (before finish()); and streaming at an early end, so that every line
  // the input read so far selects is written.
  bool finish_spill(const UnsortedSpill::Stop& stop);
  // An early end (Esc, a signal) leaves lines that finish_spill() writes.
  bool decides_on_ending() const { return spill_ && !spill_finished_ && way_ == Way::kStreaming; }

  int64_t dups() const {
    return (grouping_dups_ ? grouping_.dups() : 0) + (spill_ ? spill_->dups() : 0);
  }
  int64_t written() const { return grouping_.written() + (spill_ ? spill_->written() : 0); }
  // The first read's, unless it spilled: then the second read cut every
  // line.
  int64_t unclosed_quotes() const {
    return (counting_ ? cutter_ : again_cutter_).unclosed_quotes();
  }

 private:
  enum class Way { kStreaming, kHolding, kTwoReads };

  void batch(std::string_view line, std::string_view key) {
    // std::less orders any two pointers: the key may stand in the cutter's
    // buffer, apart from the line.
    const std::less<const char*> before;
    const bool in_line = !before(key.data(), line.data()) &&
                         !before(line.data() + line.size(), key.data() + key.size());
    if (in_line || key.empty()) {
      keys_.push_back(
          {true, key.empty() ? 0 : static_cast<size_t>(key.data() - line.data()), key.size()});
    } else {
      keys_.push_back({false, key_bytes_.size(), key.size()});
      key_bytes_.insert(key_bytes_.end(), key.begin(), key.end());
    }
    lines_.push_back(line);
  }
  // The batch's keys as views, once no more bytes are added.
  void key_views();
  bool decide();
  bool decide_again();
  // Whether the batch's lines from `from` on may pass the limit: the most
  // they could take.
  bool batch_may_pass(size_t from) const;
  // The batch's lines from `from` on, one by one, the limit looked at
  // before each; the spill starts where a line would pass it.
  void decide_near_limit(size_t from);
  void decide_line(size_t i);
  void start_spill();
  // A line of the batch into the spill.
  void spill_line(size_t i) {
    spill_->add_line(seq_++, views_[i], static_cast<uint32_t>(hashes_[i] >> 32), lines_[i]);
  }
  void write_counted(int64_t total, std::string_view line);
  void clear_batch() {
    lines_.clear();
    keys_.clear();
    key_bytes_.clear();
  }

  struct KeyAt {
    bool in_line;  // a piece of the line, else of key_bytes_
    size_t offset;
    size_t size;
  };

  OutputFile& output_;
  KeyCutter cutter_;
  // The second read's, so that the first read's count of unclosed quotes
  // stays the one reported.
  KeyCutter again_cutter_;
  Way way_;
  bool count_;
  bool second_read_ = false;
  RunRules rules_;
  size_t budget_;
  size_t block_;
  int spill_workers_;  // the threads that decide a spill's partitions
  UnsortedGrouping grouping_;
  std::unique_ptr<UnsortedSpill> spill_;
  uint64_t seq_ = 0;           // the next line's number in the spill
  bool counting_ = true;       // false once a first read spilled: the second holds the lines
  bool grouping_dups_ = true;  // false once the grouping's dups are counted again
  bool spill_finished_ = false;
  std::vector<std::string_view> lines_;
  std::vector<KeyAt> keys_;
  std::vector<char> key_bytes_;
  std::vector<std::string_view> views_;
  std::vector<uint64_t> hashes_;
};

}  // namespace siftone
