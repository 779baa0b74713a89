/*
 * Decides what becomes of a run's waiting lines once its size is known, and formats the count
 * written before them. A new key in the header's start_run() calls end_run() before the counter
 * moves on, so end_run() still reads the ended run's size; finish() does the same for the last
 * run. Waiting lines are copies in held_ or views in placed_, and release() and drop_held() empty
 * both.
 */
#include "group/run_filter.h"

#include <cstring>

#include "base/bytes.h"

namespace siftone {

bool needs_run_filter(const KeySpec& key, const RunRules& rules) {
  return rules.filters_runs() || rules.whole_run() || key.fold || key.from_fields();
}

std::string_view count_prefix(int64_t count, CountRoom& room) {
  // The most common counts, a run of up to nine lines, at once.
  static constexpr std::string_view kSmall =
      "      0       1       2       3       4       5       6       7       8       9 ";
  if (count >= 1 && count <= 9) return kSmall.substr(static_cast<size_t>(count) * 8, 8);
  // Digits from the right end, then blanks up to 7 positions.
  size_t begin = room.size() - 1;
  // The blank takes index 23. The 19 digits of INT64_MAX then reach down to index 4, so 24 bytes
  // are enough; 42 takes 21 and 22, and blanks follow down to 16.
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
      separator_at_end_(rules.separator_at_end),
      counts_first_(rules.count && rules.min_run <= 1 && rules.max_run == INT64_MAX &&
                    rules.unique() && rules.group_size == 1 &&
                    rules.separator == RunRules::Separator::kNone &&
                    cutter_.prefix_length() != KeyCutter::kNoPrefix),
      prefix_length_(cutter_.prefix_length()) {}

void RunFilter::finish() {
  end_in_place();
  end_run();
  previous_.forget();
  if (separator_at_end_ && wrote_a_run_) {
    sink_.write({}, {});
    ++written_;
  }
}

void RunFilter::end_run() {
  if (waiting() == 0) return;
  const int64_t run_size = counter_.position();
  // max_run_ needs no test here: decide() drops a run as soon as it passes that size.
  if (!run_dropped_ && run_size >= min_run_) {
    CountRoom room;
    release(count_ ? count_prefix(run_size, room) : std::string_view{});
  } else {
    drop_held();
  }
}

void RunFilter::hold(std::string_view line) {
  if (in_place_)
    placed_.push_back(line);
  else
    held_.add(line);
}

void RunFilter::release(std::string_view prefix) {
  // Copies come from before the lines in place, so this order is the input's.
  if (!held_.empty()) held_.for_each([&](std::string_view line) { write(prefix, line); });
  for (const std::string_view line : placed_) write(prefix, line);
  drop_held();
}

}  // namespace siftone
