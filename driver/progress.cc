#include "driver/progress.h"

#include <charconv>
#include <cstring>

#include "dos/clock.h"
#include "dos/console.h"

namespace siftone {

namespace {

constexpr uint32_t kRefreshesBetweenClockLooks = 256;
constexpr uint64_t kFrameNs = 33000000;  // about 30 writes a second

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

size_t format_progress(char* out, int64_t records, int64_t dups, int64_t written) {
  char* p = out;
  std::memcpy(p, "Records in ", 11);
  p = put_field(p + 11, records, 6);
  std::memcpy(p, "   Dups ", 8);
  p = put_field(p + 8, dups, 7);
  std::memcpy(p, "   Written ", 11);
  p = put_field(p + 11, written, 6);
  return static_cast<size_t>(p - out);
}

}  // namespace

std::string progress_text(int64_t records, int64_t dups, int64_t written) {
  char text[128];
  return std::string(text, format_progress(text, records, dups, written));
}

Progress::Progress(Console& console)
    : console_(console),
      coalesce_(console.smart()),
      recent_(console.smart() ? static_cast<size_t>(console.rows() > 0 ? console.rows() : 25) : 1),
      countdown_(kRefreshesBetweenClockLooks) {}

void Progress::start() {
  console_.mark_progress_row();
  last_flush_ns_ = monotonic_ns();
}

void Progress::write_now(int64_t records, int64_t dups, int64_t written) {
  console_.progress_line(std::string_view(text_, format_progress(text_, records, dups, written)));
}

void Progress::maybe_flush() {
  countdown_ = kRefreshesBetweenClockLooks;
  uint64_t now = monotonic_ns();
  if (now - last_flush_ns_ < kFrameNs) return;
  flush();
  console_.flush();
  last_flush_ns_ = now;
}

void Progress::flush() {
  if (pending_ == 0) return;
  // Only the last screenful can still be seen; earlier refreshes have
  // scrolled away or been overwritten.
  size_t shown = pending_ < recent_.size() ? static_cast<size_t>(pending_) : recent_.size();
  size_t index = (next_ + recent_.size() - shown) % recent_.size();
  for (size_t i = 0; i < shown; ++i) {
    const Counts& counts = recent_[index];
    write_now(counts.records, counts.dups, counts.written);
    if (++index == recent_.size()) index = 0;
  }
  pending_ = 0;
}

}  // namespace siftone
