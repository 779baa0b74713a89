#include "driver/progress.h"

#include <charconv>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"

namespace siftone {

namespace {

constexpr uint32_t kRefreshesBetweenClockLooks = 256;
constexpr uint64_t kFrameNs = 33000000;        // about 30 writes a second
constexpr size_t kRedirectedLines = 4 * 1024;  // small enough to stay in the cache

char* put_field(char* out, int64_t value, int width) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  int size = static_cast<int>(end - digits);
  if (size > width) {
    *out++ = '%';
  } else {
    std::memset(out, ' ', static_cast<size_t>(width - size));
    out += width - size;
  }
  std::memcpy(out, digits, static_cast<size_t>(size));
  return out + size;
}

// Returns the size; `ends`, when given, receives where each count ends.
size_t format_progress(char* out, int64_t records, int64_t dups, int64_t written,
                       size_t* ends = nullptr) {
  char* p = out;
  std::memcpy(p, "Records in ", 11);
  p = put_field(p + 11, records, 6);
  if (ends != nullptr) ends[0] = static_cast<size_t>(p - out);
  std::memcpy(p, "   Dups ", 8);
  p = put_field(p + 8, dups, 7);
  if (ends != nullptr) ends[1] = static_cast<size_t>(p - out);
  std::memcpy(p, "   Written ", 11);
  p = put_field(p + 11, written, 6);
  if (ends != nullptr) ends[2] = static_cast<size_t>(p - out);
  return static_cast<size_t>(p - out);
}

}  // namespace

std::string progress_text(int64_t records, int64_t dups, int64_t written) {
  char text[128];
  return std::string(text, format_progress(text, records, dups, written));
}

Progress::Progress(Console& console)
    : console_(console),
      coalesce_(console.smart() || console.beside_data()),
      last_only_(console.beside_data()),
      recent_(console.smart() ? static_cast<size_t>(console.rows() > 0 ? console.rows() : 25) : 1),
      countdown_(kRefreshesBetweenClockLooks) {
  if (!coalesce_) {
    lines_.resize(kRedirectedLines);
    format(0, 0, 0);
  }
}

Progress::~Progress() {
  // Every ending calls flush(); this only keeps lines from being dropped
  // should one not, and must not throw.
  try {
    hand_over_lines();
  } catch (...) {
  }
}

void Progress::format(int64_t records, int64_t dups, int64_t written) {
  size_t ends[3];
  size_ = format_progress(text_, records, dups, written, ends);
  const int64_t values[3] = {records, dups, written};
  for (int i = 0; i < 3; ++i) {
    size_t first = ends[i];
    while (first > 0 && text_[first - 1] >= '0' && text_[first - 1] <= '9') --first;
    fields_[i] = {values[i], first, ends[i]};
  }
}

void Progress::hand_over_lines() {
  if (lines_fill_ == 0) return;
  console_.text(std::string_view(lines_.data(), lines_fill_));
  lines_fill_ = 0;
}

void Progress::start() {
  console_.mark_progress_row();
  last_flush_ns_ = monotonic_ns();
}

void Progress::write_now(const Counts& counts, bool whole) {
  console_.progress_line(
      std::string_view(text_, format_progress(text_, counts.records, counts.dups, counts.written)),
      whole);
}

void Progress::maybe_flush() {
  countdown_ = kRefreshesBetweenClockLooks;
  uint64_t now = monotonic_ns();
  if (now - last_flush_ns_ < kFrameNs) return;
  flush();
  console_.flush();
  last_flush_ns_ = now;
}

void Progress::flush(bool last) {
  hand_over_lines();
  if (pending_ == 0) return;
  if (last_only_) {
    if (last) {
      write_now(recent_[(next_ + recent_.size() - 1) % recent_.size()], true);
      pending_ = 0;
    }
    return;
  }
  if (!console_.progress_visible()) {
    // In the background the refreshes wait; the run's last one is the
    // closing line, which the console writes where the cursor is.
    if (last) {
      write_now(recent_[(next_ + recent_.size() - 1) % recent_.size()], true);
      pending_ = 0;
    }
    return;
  }
  // Only the last screenful can still be seen; earlier refreshes have
  // scrolled away or been overwritten.
  size_t shown = pending_ < recent_.size() ? static_cast<size_t>(pending_) : recent_.size();
  size_t index = (next_ + recent_.size() - shown) % recent_.size();
  for (size_t i = 0; i < shown; ++i) {
    write_now(recent_[index], last && i + 1 == shown);
    if (++index == recent_.size()) index = 0;
  }
  pending_ = 0;
}

}  // namespace siftone
