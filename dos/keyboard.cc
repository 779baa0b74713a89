#include "dos/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "dos/clock.h"
#include "dos/keys.h"
#include "dos/signals.h"

namespace siftone {

namespace {

constexpr size_t kRedirectedBlock = 64 * 1024;
constexpr size_t kTerminalBlock = 4096;
constexpr int64_t kPollsBetweenClockLooks = 1024;
constexpr uint64_t kTerminalLookNs = 1000000;  // about a millisecond
constexpr int kSequenceWaitMs = 40;            // the rest of an escape sequence

}  // namespace

StdinKeyboard::StdinKeyboard(int fd) : fd_(fd) {
  if (isatty(fd_)) {
    if (tcgetpgrp(fd_) != getpgrp() || tcgetattr(fd_, &saved_) != 0) {
      usable_ = false;  // a terminal that is not ours to change: no keys
      exhausted_ = true;
      countdown_ = INT64_MAX;
      return;
    }
    terminal_ = true;
    raw_ = saved_;
    raw_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    raw_.c_cc[VMIN] = 0;
    raw_.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &raw_) == 0) {
      raw_on_ = true;
      signals::set_terminal_modes(fd_, &saved_, &raw_);
    }
    buffer_.resize(kTerminalBlock);
  } else {
    buffer_.resize(kRedirectedBlock);
  }
}

StdinKeyboard::~StdinKeyboard() { restore(); }

void StdinKeyboard::restore() {
  if (!raw_on_) return;
  signals::set_terminal_modes(fd_, nullptr, nullptr);
  // In the background (continued after a stop) the stop already gave the
  // mode back; touching the terminal now would stop the run again.
  if (tcgetpgrp(fd_) == getpgrp()) tcsetattr(fd_, TCSANOW, &saved_);
  raw_on_ = false;
}

void StdinKeyboard::compact() {
  if (pos_ == end_) {
    pos_ = end_ = 0;
  } else if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
}

// Reads what is available into the buffer. A terminal is read without
// waiting (or waiting up to `timeout_ms`); redirected input blocks like a
// file. Returns true when bytes arrived.
bool StdinKeyboard::read_available(int timeout_ms) {
  if (exhausted_ || !usable_) return false;
  if (background_) {
    if (!signals::in_foreground(fd_)) return false;
    // Brought back to the foreground without a continue (a job sent to
    // the background with bg, then fg): the terminal is ours again.
    background_ = false;
    if (raw_on_) tcsetattr(fd_, TCSANOW, &raw_);
  }
  compact();
  if (end_ == buffer_.size()) return false;
  if (terminal_ && timeout_ms != 0) {
    struct pollfd pfd {
      fd_, POLLIN, 0
    };
    int ready = ::poll(&pfd, 1, timeout_ms);
    if (ready <= 0) return false;
  }
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
      end_ += static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) {
      if (signals::received() != 0) return false;
      continue;
    }
    if (n < 0 && errno == EIO && terminal_ && !signals::in_foreground(fd_)) background_ = true;
    if (!terminal_) {
      exhausted_ = true;  // end of redirected input (or an error reading it)
      countdown_ = INT64_MAX;
    }
    return false;
  }
}

Key StdinKeyboard::take() {
  if (!terminal_) return Key::plain(buffer_[pos_++]);
  Key key;
  size_t used = 0;
  if (!parse_key(buffer_.data() + pos_, end_ - pos_, false, &key, &used)) {
    read_available(kSequenceWaitMs);
    parse_key(buffer_.data() + pos_, end_ - pos_, true, &key, &used);
  }
  pos_ += used;
  return key;
}

Key StdinKeyboard::refill_and_take() {
  if (exhausted_ || !usable_) {
    countdown_ = INT64_MAX;
    return Key{};
  }
  if (terminal_) {
    countdown_ = kPollsBetweenClockLooks;
    uint64_t now = monotonic_ns();
    if (now - last_look_ns_ < kTerminalLookNs) return Key{};
    last_look_ns_ = now;
  } else {
    countdown_ = 1;
  }
  if (read_available(0) && pos_ < end_) return take();
  return Key{};
}

WaitResult StdinKeyboard::wait(Key* key) {
  const unsigned continues = signals::continue_count();
  for (;;) {
    if (signals::received() != 0) return WaitResult::kSignal;
    if (pos_ < end_) {
      *key = take();
      return WaitResult::kKey;
    }
    if (exhausted_ || !usable_) return WaitResult::kEndOfKeys;
    if (terminal_) {
      if (!signals::in_foreground(fd_)) {
        if (!signals::stop_for_terminal_input()) return WaitResult::kEndOfKeys;
        continue;
      }
      if (signals::continue_count() != continues) return WaitResult::kResumed;
      struct pollfd pfd {
        fd_, POLLIN, 0
      };
      int ready = ::poll(&pfd, 1, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return WaitResult::kEndOfKeys;
      }
      // Ready but nothing to read: the terminal has gone away (or the job
      // was just sent to the background).
      if (!read_available(0) && signals::in_foreground(fd_)) return WaitResult::kEndOfKeys;
      continue;
    }
    read_available(0);
  }
}

void StdinKeyboard::discard_typeahead() {
  if (!terminal_) return;
  pos_ = end_ = 0;
  tcflush(fd_, TCIFLUSH);
  while (read_available(0)) pos_ = end_ = 0;
}

}  // namespace siftone
