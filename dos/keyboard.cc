#include "dos/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "dos/clock.h"
#include "dos/signals.h"

namespace siftone {

namespace {

constexpr size_t kRedirectedBlock = 64 * 1024;
constexpr size_t kTerminalBlock = 4096;
constexpr int64_t kPollsBetweenClockLooks = 1024;
constexpr uint64_t kTerminalLookNs = 1000000;  // about a millisecond
constexpr int kSequenceWaitMs = 40;            // the rest of an escape sequence

Key plain(char c) {
  Key key;
  key.bytes[0] = c;
  key.size = 1;
  return key;
}

Key extended(char scan) {
  Key key;
  key.bytes[0] = 0;
  key.bytes[1] = scan;
  key.size = 2;
  return key;
}

Key from_final(char final) {
  switch (final) {
    case 'A': return extended(kScanUp);
    case 'B': return extended(kScanDown);
    case 'C': return extended(kScanRight);
    case 'D': return extended(kScanLeft);
    case 'H': return extended(kScanHome);
    case 'F': return extended(kScanEnd);
    case 'P': return extended(kScanF1);
    case 'Q': return extended(kScanF1 + 1);
    case 'R': return extended(kScanF1 + 2);
    case 'S': return extended(kScanF1 + 3);
    default: return extended(0);
  }
}

Key from_tilde(int code) {
  switch (code) {
    case 1: case 7: return extended(kScanHome);
    case 4: case 8: return extended(kScanEnd);
    case 2: return extended(kScanInsert);
    case 3: return extended(kScanDelete);
    case 5: return extended(kScanPageUp);
    case 6: return extended(kScanPageDown);
    case 11: case 12: case 13: case 14: case 15:
      return extended(static_cast<char>(kScanF1 + code - 11));
    case 17: case 18: case 19: case 20: case 21:
      return extended(static_cast<char>(kScanF1 + 5 + code - 17));
    default: return extended(0);
  }
}

// Reads one key from p[0..n). Sets *used to the bytes it takes. Returns
// false when p starts an escape sequence that may still be incomplete and
// `complete` is false (more bytes could follow).
bool parse_key(const char* p, size_t n, bool complete, Key* key, size_t* used) {
  if (p[0] != 27) {
    *key = plain(p[0]);
    *used = 1;
    return true;
  }
  if (n == 1) {
    if (!complete) return false;
    *key = plain(27);
    *used = 1;
    return true;
  }
  if (p[1] == 'O') {
    if (n == 2) {
      if (!complete) return false;
      *key = plain(27);
      *used = 1;
      return true;
    }
    *key = from_final(p[2]);
    *used = 3;
    return true;
  }
  if (p[1] != '[') {  // Esc followed by an ordinary key
    *key = plain(27);
    *used = 1;
    return true;
  }
  // A control sequence: ESC [ parameters intermediates final.
  size_t i = 2;
  if (i < n && p[i] == '[') {  // the Linux console's F1 to F5: ESC [ [ A..E
    if (i + 1 >= n) {
      if (!complete) return false;
      *key = plain(27);
      *used = 1;
      return true;
    }
    char letter = p[i + 1];
    *key = (letter >= 'A' && letter <= 'E') ? extended(static_cast<char>(kScanF1 + letter - 'A'))
                                            : extended(0);
    *used = i + 2;
    return true;
  }
  int first_param = -1;
  int value = 0;
  bool in_first = true;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c >= '0' && c <= '9') {
      if (in_first && value < 1000) value = value * 10 + (c - '0');
    } else if (c == ';' || c == ':') {
      if (in_first) first_param = value;
      in_first = false;
    } else if (c >= 0x20 && c <= 0x3f) {
      // other parameter or intermediate bytes
    } else if (c >= 0x40 && c <= 0x7e) {
      if (in_first) first_param = value;
      *key = (c == '~') ? from_tilde(first_param) : from_final(static_cast<char>(c));
      *used = i + 1;
      return true;
    } else {
      break;  // not a sequence after all
    }
    ++i;
  }
  if (i >= n && !complete) return false;
  *key = plain(27);
  *used = 1;
  return true;
}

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
  compact();
  if (end_ == buffer_.size()) return false;
  if (terminal_ && timeout_ms != 0) {
    struct pollfd pfd {fd_, POLLIN, 0};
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
    if (!terminal_) {
      exhausted_ = true;  // end of redirected input (or an error reading it)
      countdown_ = INT64_MAX;
    }
    return false;
  }
}

Key StdinKeyboard::take() {
  if (!terminal_) return plain(buffer_[pos_++]);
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
  if (wait_for_key(key)) return WaitResult::kKey;
  return signals::received() != 0 ? WaitResult::kSignal : WaitResult::kEndOfKeys;
}

bool StdinKeyboard::wait_for_key(Key* key) {
  for (;;) {
    if (signals::received() != 0) return false;
    if (pos_ < end_) {
      *key = take();
      return true;
    }
    if (exhausted_ || !usable_) return false;
    if (terminal_) {
      struct pollfd pfd {fd_, POLLIN, 0};
      int ready = ::poll(&pfd, 1, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Ready but nothing to read: the terminal has gone away.
      if (!read_available(0)) return false;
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

std::vector<Key> StdinKeyboard::parse_for_test(std::string_view bytes) {
  std::vector<Key> keys;
  size_t pos = 0;
  while (pos < bytes.size()) {
    Key key;
    size_t used = 0;
    parse_key(bytes.data() + pos, bytes.size() - pos, true, &key, &used);
    keys.push_back(key);
    pos += used;
  }
  return keys;
}

}  // namespace siftone
