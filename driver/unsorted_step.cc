/*
 * Groups lines whose equal keys may stand anywhere in the input, batch by batch, and turns to
 * temporary files when what is held would pass the budget. Each batch first gets its keys' views
 * and hashes; decide() then feeds the table, or the spill once there is one, and decide_again()
 * settles a second read by the first one's counts. Spilled lines carry numbers from seq_ and are
 * written only by finish_spill().
 */
#include "driver/unsorted_step.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/input_file.h"
#include "platform/parallel_support.h"
#include "platform/temp_file.h"

namespace siftone {

uint64_t fresh_hash_seed() {
  // The clock's finest count, spread by the splitmix64 step: the output
  // never depends on it, only the table's layout does.
  uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) +
               0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

size_t held_budget(int64_t limit) {
  if (limit <= 0) return SIZE_MAX;
  // A limit of 64 MiB leaves 56 to hold, one of 10 MiB leaves 5; the two rules meet at 16 MiB. The
  // SIZE_MAX above is what batch_may_pass() takes for no limit.
  const int64_t beside = std::min<int64_t>(limit / 2, int64_t{8} << 20);
  return static_cast<size_t>(limit - beside);
}

namespace {

// The blocks that hold keys and lines: 1 MiB, less under a small limit.
size_t block_for(size_t budget) { return std::clamp<size_t>(budget / 16, 4096, size_t{1} << 20); }

}  // namespace

// The members are set in the order of their declaration, and later ones read earlier ones: block_
// needs budget_, and grouping_ needs way_ and block_. Moving them in the class would break this.
UnsortedStep::UnsortedStep(const RunPlan& plan, OutputFile& output, bool two_reads)
    : output_(output),
      cutter_(plan.key),
      again_cutter_(plan.key),
      way_(!plan.rules.filters_runs() ? Way::kStreaming
           : two_reads                ? Way::kTwoReads
                                      : Way::kHolding),
      count_(plan.rules.count),
      rules_(plan.rules),
      budget_(held_budget(plan.memory)),
      block_(block_for(budget_)),
      spill_workers_(plan.threads > 0
                         ? static_cast<int>(std::min<int64_t>(plan.threads, usable_processors()))
                         : usable_processors()),
      grouping_(plan.rules, fresh_hash_seed(), way_ == Way::kTwoReads, block_) {}

void UnsortedStep::key_views() {
  views_.resize(lines_.size());
  hashes_.resize(lines_.size());
  // The views are made only now because key_bytes_ may move while batch() adds to it, which would
  // leave earlier views dangling.
  for (size_t i = 0; i < lines_.size(); ++i) {
    const KeyAt& at = keys_[i];
    views_[i] = at.in_line ? lines_[i].substr(at.offset, at.size)
                           : std::string_view(key_bytes_.data() + at.offset, at.size);
  }
  grouping_.look_ahead(views_.data(), views_.size(), hashes_.data());
}

bool UnsortedStep::batch_may_pass(size_t from) const {
  if (budget_ == SIZE_MAX) return false;
  size_t key_bytes = 0, line_bytes = 0;
  for (size_t i = from; i < lines_.size(); ++i) {
    key_bytes += views_[i].size();
    line_bytes += lines_[i].size();
  }
  const size_t most =
      grouping_.cost_of_lines(lines_.size() - from, key_bytes, line_bytes, way_ == Way::kHolding);
  const size_t held = grouping_.bytes_held();
  // The first test guards the unsigned difference: with 100 allowed and 110 held it would wrap to
  // a huge number and let the batch through.
  return held > budget_ || most > budget_ - held;
}

void UnsortedStep::decide_line(size_t i) {
  switch (way_) {
    case Way::kStreaming:
      if (grouping_.take(views_[i], hashes_[i])) output_.write_line(lines_[i]);
      break;
    case Way::kHolding: grouping_.take_held(views_[i], hashes_[i], lines_[i]); break;
    case Way::kTwoReads: grouping_.count(views_[i], hashes_[i]); break;
  }
}

void UnsortedStep::decide_near_limit(size_t from) {
  for (size_t i = from; i < lines_.size(); ++i) {
    // A line that fills the budget exactly still goes to the table: 900 held and a cost of 100
    // pass under 1000.
    if (grouping_.bytes_held() +
            grouping_.cost_of_line(views_[i].size(), lines_[i].size(), way_ == Way::kHolding) >
        budget_) {
      start_spill();
      // A first read drops the rest of its batch here, since the second read brings every line
      // again.
      if (!counting_) return;
      // Starts at the line that did not fit: the table has not taken it, so it is neither lost nor
      // counted twice.
      for (; i < lines_.size(); ++i) spill_line(i);
      return;
    }
    decide_line(i);
  }
}

void UnsortedStep::start_spill() {
  // A partition's keys may hold at least 256 KiB: under a smaller limit a
  // partition of a few keys is not split again and again.
  spill_ = std::make_unique<UnsortedSpill>(rules_, std::max<size_t>(budget_, 256 << 10), block_,
                                           temporary_directory(), grouping_.seed(), spill_workers_);
  switch (way_) {
    case Way::kStreaming:
      // The counts go along so that places carry on: a key with two lines before the spill has its
      // next line decided as the third. Those earlier lines are already decided and need no
      // number.
      grouping_.for_each_key([&](std::string_view key, int64_t count, uint32_t place) {
        spill_->add_key(key, place, count);
      });
      break;
    case Way::kHolding:
      grouping_.for_each_key([&](std::string_view key, int64_t count, uint32_t place) {
        spill_->add_key(key, place, count);
      });
      // Waiting lines take the first numbers, ahead of every line spilled later. The output keeps
      // the input's order only if they are visited in that order.
      grouping_.for_each_waiting([&](std::string_view key, uint32_t place, std::string_view line) {
        spill_->add_held(seq_++, key, place, line);
      });
      break;
    case Way::kTwoReads:
      // The lines counted so far are not held: the second read takes every
      // line into the spill, and counts its dups anew.
      counting_ = false;
      grouping_dups_ = false;
      break;
  }
  grouping_.clear();
}

bool UnsortedStep::decide() {
  key_views();
  const size_t n = lines_.size();
  if (spill_) {
    for (size_t i = 0; i < n; ++i) spill_line(i);
  } else if (batch_may_pass(0)) {
    decide_near_limit(0);
  } else {
    switch (way_) {
      case Way::kStreaming:
        for (size_t i = 0; i < n; ++i)
          if (grouping_.take(views_[i], hashes_[i])) output_.write_line(lines_[i]);
        break;
      case Way::kHolding:
        for (size_t i = 0; i < n; ++i) grouping_.take_held(views_[i], hashes_[i], lines_[i]);
        break;
      case Way::kTwoReads:
        for (size_t i = 0; i < n; ++i) grouping_.count(views_[i], hashes_[i]);
        break;
    }
  }
  clear_batch();
  return true;
}

void UnsortedStep::write_counted(int64_t total, std::string_view line) {
  if (count_) {
    CountRoom room;
    output_.write_line(count_prefix(total, room), line);
  } else {
    output_.write_line(line);
  }
}

bool UnsortedStep::decide_again() {
  key_views();
  // Numbers start at 0 in this read, as a first read that spills gives out none.
  if (spill_) {
    // The first read spilled: every line goes into the spill.
    for (size_t i = 0; i < lines_.size(); ++i) spill_line(i);
    clear_batch();
    return true;
  }
  CountRoom room;
  for (size_t i = 0; i < lines_.size(); ++i) {
    int64_t total = 0;
    bool unknown = false;
    if (grouping_.decide_again(views_[i], hashes_[i], &total, &unknown)) {
      if (count_) {
        output_.write_line(count_prefix(total, room), lines_[i]);
      } else {
        output_.write_line(lines_[i]);
      }
    }
    // By now the batch's earlier lines may have been written. The batch is emptied on this way out
    // too, so no view of the reader's block stays behind.
    if (unknown) {
      clear_batch();
      return false;
    }
  }
  clear_batch();
  return true;
}

bool UnsortedStep::finish_spill(const UnsortedSpill::Stop& stop) {
  if (!spill_ || spill_finished_) return true;
  // Set before the work, so that a finish ended by stop is not begun a second time.
  spill_finished_ = true;
  return spill_->finish(stop,
                        [&](int64_t total, std::string_view line) { write_counted(total, line); });
}

void UnsortedStep::finish() {
  // Only lines held in the table are left to write here. Streaming wrote its own as they came, two
  // reads write during the second, and after a spill the held lines belong to finish_spill().
  if (way_ != Way::kHolding || spill_) return;
  CountRoom room;
  grouping_.finish_held([&](int64_t total, std::string_view line) {
    if (count_) {
      output_.write_line(count_prefix(total, room), line);
    } else {
      output_.write_line(line);
    }
  });
}

}  // namespace siftone
