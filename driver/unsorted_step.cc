#include "driver/unsorted_step.h"

#include <chrono>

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

UnsortedStep::UnsortedStep(const RunPlan& plan, OutputFile& output, bool two_reads)
    : output_(output),
      cutter_(plan.key),
      again_cutter_(plan.key),
      way_(!plan.rules.filters_runs() ? Way::kStreaming
           : two_reads                ? Way::kTwoReads
                                      : Way::kHolding),
      count_(plan.rules.count),
      grouping_(plan.rules, fresh_hash_seed(), way_ == Way::kTwoReads) {}

void UnsortedStep::key_views() {
  views_.resize(lines_.size());
  hashes_.resize(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    const KeyAt& at = keys_[i];
    views_[i] = at.in_line ? lines_[i].substr(at.offset, at.size)
                           : std::string_view(key_bytes_.data() + at.offset, at.size);
  }
  grouping_.look_ahead(views_.data(), views_.size(), hashes_.data());
}

bool UnsortedStep::decide() {
  key_views();
  const size_t n = lines_.size();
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
  clear_batch();
  return true;
}

bool UnsortedStep::decide_again() {
  key_views();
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
    if (unknown) {
      clear_batch();
      return false;
    }
  }
  clear_batch();
  return true;
}

void UnsortedStep::finish() {
  if (way_ != Way::kHolding) return;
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
