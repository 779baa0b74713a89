#include "text/stream_cutter.h"

#include <algorithm>
#include <cstring>

#include "text/unit_cutter.h"

namespace siftone {

namespace {

constexpr size_t kReadSize = 256 * 1024;
constexpr size_t kLeastRead = 16 * 1024;
// How often a wait for the stream looks at stop().
constexpr int kStopLookMs = 20;
// DOS text: carriage returns looked at from the end for the last cut.
constexpr int kBackLooks = 8;

}  // namespace

// Bytes kept before the first place a lent unit's end is not yet decided
// at: the look for a cut starts a byte before it, and DOS text's rules
// look at the bytes before a carriage return.
constexpr size_t kLentContext = 4;

StreamCutter::StreamCutter(ByteSource& source, TextMode mode, size_t unit_size, size_t buffers,
                           size_t lend_size)
    : source_(source),
      mode_(mode),
      unit_size_(std::max<size_t>(unit_size, 2)),
      buffers_(std::max<size_t>(buffers, 1)),
      lend_size_(std::max(lend_size, unit_size_ + 1)) {
  source_.set_wait(this);
}

void StreamCutter::stop() {
  stopping_.store(true, std::memory_order_relaxed);
  { std::lock_guard lock(lend_mutex_); }
  lend_done_.notify_all();
}

TextMode StreamCutter::decide_text_mode(TextMode without_line_end, InputWait* wait) {
  // The block is read as Linux text reads it, every byte kept.
  mode_ = TextMode::kLinux;
  source_.set_wait(wait);
  const bool read = read_more();
  source_.set_wait(this);
  if (!read) return TextMode::kFromData;
  mode_ = text_mode_of(std::string_view(carry_.data(), carry_size_), without_line_end);
  if (mode_ == TextMode::kDos) end_at_mark(0);
  return mode_;
}

bool StreamCutter::before_wait(int* key_fd, int* timeout_ms) {
  *key_fd = -1;
  *timeout_ms = kStopLookMs;
  if (stopping_.load(std::memory_order_relaxed)) return true;
  // Nothing ready: the lines held so far go on before the wait.
  if (idle_ && last_cut() != kNoCut) {
    idle_cut_ = true;
    return true;
  }
  return false;
}

size_t StreamCutter::cut_from(size_t from) const {
  // The window starts one byte before the earliest cut.
  if (from == 0) from = 1;
  if (from >= carry_size_) return kNoCut;
  const size_t cut = first_cut(mode_, carry_.data() + from - 1, carry_size_ - from + 1);
  return cut == kNoCut ? kNoCut : from - 1 + cut;
}

size_t StreamCutter::last_cut(size_t from) const {
  from = std::max<size_t>(from, 1);
  if (from > carry_size_) return kNoCut;
  const char* bytes = carry_.data();
  if (mode_ != TextMode::kDos) {
    const void* end = memrchr(bytes + from - 1, line_end_byte(mode_), carry_size_ - from + 1);
    return end == nullptr ? kNoCut : static_cast<size_t>(static_cast<const char*>(end) - bytes) + 1;
  }
  // DOS text: from the last carriage return back, the first that ends a
  // line (a few looks, then the text from `from` on).
  size_t before = carry_size_;
  for (int look = 0; look < kBackLooks && before > from; ++look) {
    const void* found = memrchr(bytes + from, '\r', before - from);
    if (found == nullptr) return kNoCut;
    const size_t cr = static_cast<size_t>(static_cast<const char*>(found) - bytes);
    const size_t cut = cut_from(cr);
    if (cut != kNoCut) return cut;
    before = cr;
  }
  size_t last = kNoCut;
  for (size_t at = cut_from(from); at != kNoCut && at < before + 2; at = cut_from(at + 1))
    last = at;
  return last;
}

void StreamCutter::hand_out(size_t size, bool last, Unit* unit) {
  std::vector<char>& bytes = buffers_[next_buffer_];
  next_buffer_ = (next_buffer_ + 1) % buffers_.size();
  // The unit's bytes stay where they were read: the carry changes hands
  // with the buffer, and only the bytes after the cut are copied back.
  bytes.swap(carry_);
  const size_t rest = carry_size_ - size;
  if (carry_.size() < std::max(rest, unit_size_)) carry_.resize(std::max(rest, unit_size_));
  std::memcpy(carry_.data(), bytes.data() + size, rest);
  carry_size_ = rest;
  scanned_ = 0;
  *unit = Unit{};
  unit->bytes = bytes.data();
  unit->size = size;
  unit->begin = handed_out_;
  unit->last = last;
  unit->more_after_mark = last && more_after_mark_;
  handed_out_ += static_cast<int64_t>(size);
}

void StreamCutter::next(Unit* unit) {
  {
    std::unique_lock lock(lend_mutex_);
    lend_done_.wait(lock, [&] { return !lent_ || stopping_.load(std::memory_order_relaxed); });
    if (lent_) {
      *unit = Unit{};
      unit->stopped = true;
      unit->last = true;
      return;
    }
  }
  for (;;) {
    if (tail_waits_ || (eof_ && mode_ == TextMode::kDos)) {
      hand_out(carry_size_, true, unit);
      return;
    }
    if (eof_) {
      // Linux text and NUL-ended records: bytes after the last line end
      // are a unit of their own.
      const size_t cut = last_cut();
      if (cut != kNoCut && cut < carry_size_) {
        tail_waits_ = true;
        hand_out(cut, false, unit);
      } else {
        hand_out(carry_size_, true, unit);
      }
      return;
    }
    if (carry_size_ >= unit_size_) {
      // A unit ends at the carry's last line start, so that little is
      // copied back.
      const size_t cut = last_cut(scanned_);
      if (cut != kNoCut) {
        hand_out(cut, false, unit);
        return;
      }
      // A long line: the next look starts where this one could not decide
      // (a carriage return at the end waits for the byte after it).
      scanned_ = carry_size_ - 1;
      if (carry_size_ >= lend_size_) {
        // No line starts in the carry: it is lent.
        *unit = Unit{};
        unit->lent = true;
        unit->begin = handed_out_;
        lent_given_ = 0;
        lent_end_ = kNoCut;
        lent_dropped_ = 0;
        std::unique_lock lock(lend_mutex_);
        lent_ = true;
        return;
      }
    }
    if (idle_cut_) {
      idle_cut_ = false;
      const size_t cut = last_cut();
      if (cut != kNoCut) {
        hand_out(cut, false, unit);
        unit->idle = true;
        return;
      }
    }
    if (stopping_.load(std::memory_order_relaxed)) {
      *unit = Unit{};
      unit->stopped = true;
      unit->last = true;
      return;
    }
    read_more();
  }
}

bool StreamCutter::read_more() {
  // Up to a unit's size at most, so that the units (and the buffers that
  // hold them) stay about that size.
  const size_t want =
      carry_size_ < unit_size_ ? std::max(unit_size_ - carry_size_, kLeastRead) : kReadSize;
  if (carry_.size() < carry_size_ + want) carry_.resize(carry_size_ + want);
  idle_ = false;
  const BlockRead read = source_.read(carry_.data() + carry_size_, want);
  if (read.stopped) return false;  // stop(), or the lines held go on first
  if (read.size == 0) {
    eof_ = true;
    return true;
  }
  const size_t from = carry_size_;
  carry_size_ += read.size;
  if (mode_ == TextMode::kDos) end_at_mark(from);
  return true;
}

void StreamCutter::end_at_mark(size_t from) {
  if (from >= carry_size_) return;
  if (const void* mark = std::memchr(carry_.data() + from, kEndOfFileMark, carry_size_ - from)) {
    const size_t at = static_cast<size_t>(static_cast<const char*>(mark) - carry_.data());
    more_after_mark_ = at + 1 < carry_size_;
    carry_size_ = at + 1;
    eof_ = true;
  }
}

BlockRead StreamCutter::read_lent(char* into, size_t size) {
  for (;;) {
    // The bytes known to be the unit's: up to its end once found, else up
    // to the first place not yet decided.
    size_t known = carry_size_;
    if (lent_end_ != kNoCut) {
      known = lent_end_;
    } else if (!eof_) {
      const size_t cut = cut_from(std::max<size_t>(scanned_, 1));
      if (cut != kNoCut) {
        lent_end_ = cut;
        continue;
      }
      scanned_ = carry_size_ > 0 ? carry_size_ - 1 : 0;
      known = scanned_;
    }
    if (lent_given_ < known) {
      const size_t n = std::min(size, known - lent_given_);
      std::memcpy(into, carry_.data() + lent_given_, n);
      lent_given_ += n;
      return {n, false};
    }
    if (lent_end_ != kNoCut || eof_) return {0, false};
    // The bytes read go, but for a few before the place not yet decided.
    const size_t drop = lent_given_ > kLentContext ? lent_given_ - kLentContext : 0;
    if (drop > 0) {
      std::memmove(carry_.data(), carry_.data() + drop, carry_size_ - drop);
      carry_size_ -= drop;
      lent_given_ -= drop;
      scanned_ -= drop;
      lent_dropped_ += static_cast<int64_t>(drop);
    }
    if (!read_more()) return {0, true};
  }
}

void StreamCutter::give_back() {
  // The unit ends where its reading ended (the whole unit, unless a stop
  // ended the reading and with it the pass).
  std::memmove(carry_.data(), carry_.data() + lent_given_, carry_size_ - lent_given_);
  carry_size_ -= lent_given_;
  handed_out_ += lent_dropped_ + static_cast<int64_t>(lent_given_);
  scanned_ = 0;
  source_.set_wait(this);
  {
    std::lock_guard lock(lend_mutex_);
    lent_ = false;
  }
  lend_done_.notify_all();
}

StreamCutter::LentLine::LentLine(StreamCutter& cutter, InputWait* wait) : cutter_(cutter) {
  cutter_.source_.set_wait(wait);
}

StreamCutter::LentLine::~LentLine() { cutter_.give_back(); }

BlockRead StreamCutter::LentLine::read(char* into, size_t size) {
  if (mark_given_) return {0, false};
  const BlockRead read = cutter_.read_lent(into, size);
  const bool dos = cutter_.mode_ == TextMode::kDos;
  if (dos && read.size > 0 && std::memchr(into, kEndOfFileMark, read.size) != nullptr)
    held_end_mark_ = true;
  if (dos && read.size == 0 && !read.stopped) {
    // As a unit's bytes end: the mark tells a DOS reader of the end.
    mark_given_ = true;
    into[0] = kEndOfFileMark;
    return {1, false};
  }
  return read;
}

BlockRead UnitBytesSource::read(char* into, size_t size) {
  if (given_) return {0, false};
  given_ = true;
  const size_t n = std::min(size, size_);
  if (n > 0) std::memcpy(into, bytes_, n);
  held_end_mark_ = n > 0 && std::memchr(bytes_, kEndOfFileMark, n) != nullptr;
  if (end_mark_ && n < size) {
    into[n] = kEndOfFileMark;
    return {n + 1, false};
  }
  return {n, false};
}

}  // namespace siftone
