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
