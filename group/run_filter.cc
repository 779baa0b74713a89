#include "group/run_filter.h"

#include <cstring>

#include "base/bytes.h"

namespace siftone {

bool needs_run_filter(const KeySpec& key, const RunRules& rules) {
  return rules.filters_runs() || rules.whole_run() || key.fold || key.from_fields();
}

std::string_view count_prefix(int64_t count, CountRoom& room) {
  // Digits from the right end, then blanks up to 7 positions.
  size_t begin = room.size() - 1;
  room[begin] = ' ';
  uint64_t rest = count < 0 ? 0 : static_cast<uint64_t>(count);
  do {
    room[--begin] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (room.size() - 1 - begin < 7) room[--begin] = ' ';
  return {room.data() + begin, room.size() - begin};
}

RunFilter::RunFilter(const KeySpec& key, const RunRules& rules, LineSink& sink)
    : sink_(sink),
      cutter_(key),
      counter_(rules),
      count_(rules.count),
      min_run_(rules.min_run),
      max_run_(rules.max_run),
      decided_at_min_(!rules.count && rules.max_run == INT64_MAX),
      separator_(rules.separator),
      separator_at_end_(rules.separator_at_end) {}

void RunFilter::finish() {
  end_run();
  previous_.forget();
  if (separator_at_end_ && wrote_a_run_) {
    sink_.write({}, {});
    ++written_;
  }
}

void RunFilter::end_run() {
  if (held_.empty()) return;
  const int64_t run_size = counter_.position();
  if (!run_dropped_ && run_size >= min_run_) {
    CountRoom room;
    release(count_ ? count_prefix(run_size, room) : std::string_view{});
  } else {
    drop_held();
  }
}

void RunFilter::hold(std::string_view line) { held_.add(line); }

void RunFilter::release(std::string_view prefix) {
  held_.for_each([&](std::string_view line) { write(prefix, line); });
  drop_held();
}

}  // namespace siftone
