#include "driver/unsorted_step.h"

#include <chrono>

namespace siftone {

UnsortedRules unsorted_rules(const Settings& settings) {
  UnsortedRules rules;
  rules.unique = settings.mode == SelectionMode::kUnique;
  rules.group_size = settings.group_size == Settings::kWholeRun ? INT64_MAX : settings.group_size;
  rules.count = settings.count;
  rules.min_run = settings.min_run;
  rules.max_run = settings.max_run;
  return rules;
}

uint64_t fresh_hash_seed() {
  // The clock's finest count, spread by the splitmix64 step: the output
  // never depends on it, only the table's layout does.
  uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) +
               0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

UnsortedStep::UnsortedStep(const Settings& settings, OutputFile& output, bool two_reads)
    : output_(output),
      cutter_(settings),
      again_cutter_(settings),
      way_(unsorted_rules(settings).streaming() ? Way::kStreaming
           : two_reads                          ? Way::kTwoReads
                                                : Way::kHolding),
      count_(settings.count),
      grouping_(unsorted_rules(settings), fresh_hash_seed(), way_ == Way::kTwoReads) {}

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
