/*
 * Splits the lines into runs of neighbours with equal keys and sends the sink those that their
 * place in the run and the run's size select. Each line extends the run or starts a new one, which
 * ends the run before it, and is then written, held or dropped. Lines that depend on a size not
 * yet known wait in one buffer, so finish() must follow the last line.
 */
#include "driver/run_filter.h"

#include <cstring>

#include "base/bytes.h"

namespace siftone {

bool needs_run_filter(const Settings& settings) {
  return settings.count || settings.min_run > 1 || settings.max_run < INT64_MAX ||
         settings.group_size == Settings::kWholeRun || settings.fold_keys ||
         !settings.fields.empty();
}

// The view points into room, which must outlive it. 42 gives five blanks, "42" and a closing
// blank; a count over seven digits is not cut.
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

RunFilter::RunFilter(const Settings& settings, LineSink& sink)
    : sink_(sink),
      cutter_(settings),
      unique_(settings.mode == SelectionMode::kUnique),
      count_(settings.count),
      group_size_(settings.group_size == Settings::kWholeRun ? INT64_MAX : settings.group_size),
      min_run_(settings.min_run),
      max_run_(settings.max_run),
      decided_at_min_(!settings.count && settings.max_run == INT64_MAX),
      previous_(2 * kPadded) {}

void RunFilter::take(std::string_view line) {
  const std::string_view key = cutter_.cut(line);
  // Without has_previous_, a line after finish() could match the key of the run already ended.
  if (has_previous_ && key.size() == previous_size_ &&
      same_bytes(key.data(), previous_.data(), key.size())) {
    ++dups_;
    ++run_size_;
  } else {
    start_run(key);
  }
  decide(line);
}

// The caller has compared the keys, so one is cut only when a run starts; the first line must come
// with same false.
void RunFilter::take_compared(std::string_view line, bool same) {
  if (same) {
    ++dups_;
    ++run_size_;
  } else {
    start_run(cutter_.cut(line));
  }
  decide(line);
}

void RunFilter::start_run(std::string_view key) {
  // Must come first: it reads the size and the dropped flag of the old run, which are reset below.
  end_run();
  if (key.size() > previous_.size()) previous_.resize(key.size() * 2 + kPadded);
  copy_bytes(previous_.data(), key.data(), key.size());
  previous_size_ = key.size();
  has_previous_ = true;
  run_size_ = 1;
  run_dropped_ = false;
}

void RunFilter::decide(std::string_view line) {
  if (run_dropped_) return;
  if (run_size_ > max_run_) {
    drop_held();
    run_dropped_ = true;
    return;
  }
  // With a group size of 1, unique picks a run's first line, otherwise the second and later ones.
  const bool candidate = unique_ ? run_size_ <= group_size_ : run_size_ > group_size_;
  if (decided_at_min_ && run_size_ >= min_run_) {
    if (!held_ends_.empty()) release({});
    if (candidate) write({}, line);
  } else if (candidate) {
    hold(line);
  }
}

void RunFilter::finish() {
  end_run();
  has_previous_ = false;
  run_size_ = 0;
}

void RunFilter::end_run() {
  if (held_ends_.empty()) return;
  if (!run_dropped_ && run_size_ >= min_run_) {
    CountRoom room;
    // The count is the run's final size, so counted lines wait until here.
    release(count_ ? count_prefix(run_size_, room) : std::string_view{});
  } else {
    drop_held();
  }
}

void RunFilter::hold(std::string_view line) {
  if (held_fill_ + line.size() > held_.size()) held_.resize((held_fill_ + line.size()) * 2);
  if (!line.empty()) std::memcpy(held_.data() + held_fill_, line.data(), line.size());
  held_fill_ += line.size();
  // End offsets stay valid when the buffer grows: "ab" then "c" gives 2 and 3.
  held_ends_.push_back(held_fill_);
}

void RunFilter::release(std::string_view prefix) {
  size_t begin = 0;
  for (const size_t end : held_ends_) {
    write(prefix, std::string_view(held_.data() + begin, end - begin));
    begin = end;
  }
  drop_held();
}

}  // namespace siftone
