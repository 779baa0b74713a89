#include "text/unit_cutter.h"

#include <algorithm>
#include <cstring>

namespace siftone {

namespace {

constexpr size_t kLongestWindow = 1 << 20;

// DOS text: windows looked at for a cut before the text is read from the
// unit's start instead.
constexpr int kDosWindows = 4;

}  // namespace

size_t first_cut(TextMode mode, const char* window, size_t size) {
  if (mode != TextMode::kDos) {
    const void* lf = size > 1 ? std::memchr(window, line_end_byte(mode), size - 1) : nullptr;
    return lf == nullptr ? kNoCut : static_cast<size_t>(static_cast<const char*>(lf) - window) + 1;
  }
  size_t from = 1;
  while (from < size) {
    const void* found = std::memchr(window + from, '\r', size - from);
    if (found == nullptr) break;
    const size_t cr = static_cast<size_t>(static_cast<const char*>(found) - window);
    if (cr + 1 >= size) break;
    const char before = window[cr - 1];
    if (before != '\n' && before != 0 && before != kEndOfFileMark) {
      if (window[cr + 1] == '\n') return cr + 2;
      if (window[cr + 1] != 0) return cr + 1;
    }
    from = cr + 1;
  }
  return kNoCut;
}

UnitCutter::UnitCutter(const PositionalFile& file, TextMode mode, size_t unit_size, size_t window,
                       bool open_long_lines)
    : file_(file),
      mode_(mode),
      unit_size_(std::max<size_t>(unit_size, 1)),
      window_(std::max<size_t>(window, 2)),
      open_long_lines_(open_long_lines && mode != TextMode::kDos) {}

bool UnitCutter::next(Unit* unit) {
  if (done_) return false;
  unit->open = false;
  if (open_from_ >= 0) {
    // The open unit's end: the next unit begins there (an empty last one
    // where the long line ran to the file's end).
    bool last = false;
    next_begin_ = line_end_after(open_from_, &last);
    open_from_ = -1;
    if (last) {
      unit->begin = unit->end = next_begin_;
      unit->last = true;
      done_ = true;
      return true;
    }
  }
  unit->begin = next_begin_;
  if (tail_end_ >= 0) {
    unit->end = tail_end_;
    unit->last = true;
  } else {
    unit->end = cut_after(next_begin_, &unit->last);
    if (opened_) {
      opened_ = false;
      open_from_ = unit->end;
      unit->end = -1;
      unit->last = false;
      unit->open = true;
      return true;
    }
    if (unit->last && mode_ != TextMode::kDos) {
      const off_t end = last_line_feed_end(unit->begin, unit->end);
      if (end != unit->end && end != unit->begin) {
        tail_end_ = unit->end;
        unit->end = end;
        unit->last = false;
      }
    }
  }
  next_begin_ = unit->end;
  done_ = unit->last;
  return true;
}

off_t UnitCutter::cut_after(off_t begin, bool* last) {
  // The window starts one byte before the earliest cut: the byte before a
  // DOS line end is looked at.
  off_t from = begin + static_cast<off_t>(unit_size_) - 1;
  size_t window = window_;
  bool looked_back = false;
  for (int tries = 1;; ++tries) {
    if (mode_ == TextMode::kDos && tries > kDosWindows)
      return exact_cut(begin, begin + static_cast<off_t>(unit_size_), last);
    if (bytes_.size() < window) bytes_.resize(window);
    const size_t got = file_.read_at(from, bytes_.data(), window);
    size_t size = got;
    const void* mark =
        mode_ == TextMode::kDos ? std::memchr(bytes_.data(), kEndOfFileMark, got) : nullptr;
    if (mark != nullptr) size = static_cast<size_t>(static_cast<const char*>(mark) - bytes_.data());
    const size_t cut = first_cut(mode_, bytes_.data(), size);
    if (cut != kNoCut) {
      *last = false;
      return from + static_cast<off_t>(cut);
    }
    if (mark != nullptr) {
      *last = true;
      return from + static_cast<off_t>(size) + 1;
    }
    if (got < window) {
      *last = true;
      return from + static_cast<off_t>(got);
    }
    // The window's last bytes may hold the start of a cut: they are looked
    // at again with what follows.
    from += static_cast<off_t>(window - 2);
    // A line far longer than a unit: the unit ends before it, so that the
    // lines before it are not held up by it (nor lost with it when it does
    // not fit in memory).
    const off_t target = begin + static_cast<off_t>(unit_size_);
    if (from - target > static_cast<off_t>(kLongestWindow) && !looked_back) {
      looked_back = true;
      const off_t end = last_line_feed_end(begin, target);
      if (end > begin) {
        *last = false;
        return end;
      }
      if (open_long_lines_) {
        // The unit is the long line alone: handed out open, its end looked
        // for from here by the next call.
        opened_ = true;
        *last = false;
        return from;
      }
    }
    window = std::min(window * 2, std::max(kLongestWindow, window_));
  }
}

off_t UnitCutter::exact_cut(off_t begin, off_t target, bool* last) {
  enum class State { kLineStart, kInLine, kAfterLineFeed, kAfterReturn };
  State state = State::kLineStart;
  off_t last_start = begin;  // the last line start seen after `begin`
  const size_t chunk = std::max(window_, size_t{64} * 1024);
  if (bytes_.size() < chunk) bytes_.resize(chunk);
  for (off_t at = begin;;) {
    const size_t got = file_.read_at(at, bytes_.data(), chunk);
    for (size_t i = 0; i < got; ++i) {
      const char c = bytes_[i];
      const off_t here = at + static_cast<off_t>(i);
      if (c == 0) continue;  // dropped
      if (c == kEndOfFileMark) {
        *last = true;
        return here + 1;
      }
      if (state == State::kAfterReturn) {
        state = State::kLineStart;
        if (c == '\n') continue;  // part of the line end
      }
      if (state == State::kLineStart && here > begin) {
        if (here >= target) {
          *last = false;
          return here;
        }
        last_start = here;
      }
      // A line far longer than a unit: the unit ends before it.
      if (here - target > static_cast<off_t>(kLongestWindow) && last_start > begin) {
        *last = false;
        return last_start;
      }
      if (c == '\r') {
        // A carriage return right after a line feed of the line is ordinary.
        state = state == State::kAfterLineFeed ? State::kInLine : State::kAfterReturn;
      } else {
        state = c == '\n' ? State::kAfterLineFeed : State::kInLine;
      }
    }
    at += static_cast<off_t>(got);
    if (got < chunk) {
      *last = true;
      return at;
    }
  }
}

off_t UnitCutter::line_end_after(off_t from, bool* last) {
  size_t window = std::max(window_, size_t{64} * 1024);
  for (;;) {
    if (bytes_.size() < window) bytes_.resize(window);
    const size_t got = file_.read_at(from, bytes_.data(), window);
    const size_t cut = first_cut(mode_, bytes_.data(), got);
    if (cut != kNoCut) {
      *last = false;
      return from + static_cast<off_t>(cut);
    }
    if (got < window) {
      *last = true;
      return from + static_cast<off_t>(got);
    }
    // The window's last byte is looked at again, as the byte before.
    from += static_cast<off_t>(window - 1);
    window = std::min(window * 2, kLongestWindow);
  }
}

off_t UnitCutter::last_line_feed_end(off_t begin, off_t end) {
  if (end <= begin) return end;
  off_t to = end;
  size_t window = window_;
  while (to > begin) {
    const off_t from = std::max(begin, to - static_cast<off_t>(window));
    const size_t size = static_cast<size_t>(to - from);
    if (bytes_.size() < size) bytes_.resize(size);
    const size_t got = file_.read_at(from, bytes_.data(), size);
    if (const void* lf = memrchr(bytes_.data(), mode_ == TextMode::kNul ? '\0' : '\n', got))
      return from + static_cast<off_t>(static_cast<const char*>(lf) - bytes_.data()) + 1;
    to = from;
    window = std::min(window * 2, std::max(kLongestWindow, window_));
  }
  return begin;
}

}  // namespace siftone
