#include "platform/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "base/keys.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/streams.h"

namespace siftone {

namespace {

constexpr size_t kRedirectedBlock = 64 * 1024;
constexpr size_t kTerminalBlock = 4096;
constexpr int64_t kPollsBetweenClockLooks = 1024;
constexpr uint64_t kLookNs = 1000000;             // about a millisecond
constexpr uint64_t kSequenceWindowNs = 40000000;  // the rest of an escape sequence

// The terminal on `fd` opened anew for reading, non-blocking, so that a
// read never waits whatever mode another program gives the terminal: -1
// when `fd` is non-blocking already or no name of it can be opened.
int open_nonblocking_reader(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return -1;
  std::string names[3] = {"/dev/tty", "", "/proc/self/fd/" + std::to_string(fd)};
  if (const char* name = ttyname(fd)) names[1] = name;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    const int reader = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (reader < 0) continue;
    if (same_terminal(reader, fd)) return reader;
    ::close(reader);
  }
  return -1;
}

}  // namespace

StdinKeyboard::StdinKeyboard(int fd) : fd_(fd), read_fd_(fd) {
  if (isatty(fd_)) {
    if (tcgetpgrp(fd_) != getpgrp() || tcgetattr(fd_, &saved_) != 0) {
      countdown_ = INT64_MAX;  // a terminal that is not ours to change: no keys
      return;
    }
    source_ = Source::kTerminal;
    if (const int reader = open_nonblocking_reader(fd_); reader >= 0) {
      read_fd_ = reader;
      owns_read_fd_ = true;
    } else if ((fcntl(fd_, F_GETFL) & O_NONBLOCK) == 0) {
      poll_before_read_ = true;  // the narrow race with another reader stays
    }
    raw_ = saved_;
    raw_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    // Read non-blocking, a terminal gives what it has at once whatever
    // VMIN says; 1 is what a pager sharing the terminal wants too (with 0
    // its reads would find an end of input). Read through a blocking
    // descriptor, VMIN 0 keeps the read from waiting.
    raw_.c_cc[VMIN] = poll_before_read_ ? 0 : 1;
    raw_.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &raw_) == 0) {
      tcgetattr(fd_, &raw_);  // as the terminal holds it, for mode_is_ours()
      raw_on_ = true;
      signals::set_terminal_modes(fd_, &saved_, &raw_);
    }
    buffer_.resize(kTerminalBlock);
    return;
  }
  struct stat info {};
  source_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) ? Source::kFile : Source::kStream;
  buffer_.resize(kRedirectedBlock);
}

StdinKeyboard::~StdinKeyboard() {
  restore();
  if (owns_read_fd_) ::close(read_fd_);
}

bool StdinKeyboard::mode_is_ours() const {
  struct termios now {};
  if (tcgetattr(fd_, &now) != 0) return false;
  return now.c_iflag == raw_.c_iflag && now.c_oflag == raw_.c_oflag &&
         now.c_cflag == raw_.c_cflag && now.c_lflag == raw_.c_lflag &&
         std::memcmp(now.c_cc, raw_.c_cc, sizeof now.c_cc) == 0;
}

void StdinKeyboard::restore() {
  if (!raw_on_) return;
  signals::set_terminal_modes(fd_, nullptr, nullptr);
  // In the background (continued after a stop) the stop already gave the
  // mode back; touching the terminal now would stop the run again. A mode
  // that another program of the pipeline has set since is its own.
  if (tcgetpgrp(fd_) == getpgrp() && mode_is_ours()) tcsetattr(fd_, TCSANOW, &saved_);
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

bool StdinKeyboard::terminal_back() {
  if (!background_) return true;
  if (!signals::in_foreground(fd_)) return false;
  // Brought back to the foreground without a continue (a job sent to the
  // background with bg, then fg): the terminal is ours again.
  background_ = false;
  if (raw_on_) tcsetattr(fd_, TCSANOW, &raw_);
  return true;
}

ssize_t StdinKeyboard::read_into_buffer() {
  if (source_ == Source::kTerminal && !terminal_back()) {
    errno = EIO;
    return -1;
  }
  compact();
  if (end_ == buffer_.size()) {
    errno = EAGAIN;
    return -1;
  }
  ssize_t n = ::read(read_fd_, buffer_.data() + end_, buffer_.size() - end_);
  if (n > 0) {
    end_ += static_cast<size_t>(n);
  } else if (source_ == Source::kTerminal) {
    // A terminal stays: a read there finds nothing while the job is in
    // the background.
    if (n < 0 && errno == EIO && !signals::in_foreground(fd_)) background_ = true;
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    source_ = Source::kNone;  // the end of redirected input, or an error reading it
    countdown_ = INT64_MAX;
  }
  return n;
}

// A terminal is read through a non-blocking descriptor; a stream (and a
// terminal that has none) only when poll() says a read will not wait, so
// that its file status flags stay as they are; a regular file never waits.
ssize_t StdinKeyboard::read_ready() {
  if (source_ == Source::kNone) return 0;
  if (source_ == Source::kStream || (source_ == Source::kTerminal && poll_before_read_)) {
    struct pollfd pfd {
      read_fd_, POLLIN, 0
    };
    if (::poll(&pfd, 1, 0) <= 0) {
      errno = EAGAIN;
      return -1;
    }
  }
  return read_into_buffer();
}

// A sequence is complete when its final byte has come, or when the window
// has passed since its first byte was seen, however many reads it took.
Key StdinKeyboard::take() {
  if (source_ != Source::kTerminal) return Key::plain(buffer_[pos_++]);
  Key key;
  size_t used = 0;
  if (!parse_key(buffer_.data() + pos_, end_ - pos_, false, &key, &used)) {
    const uint64_t now = monotonic_ns();
    if (sequence_start_ns_ == 0) sequence_start_ns_ = now;
    if (now - sequence_start_ns_ < kSequenceWindowNs) {
      if (now - last_look_ns_ < kLookNs) return Key{};
      last_look_ns_ = now;
      read_ready();
      if (!parse_key(buffer_.data() + pos_, end_ - pos_, false, &key, &used)) return Key{};
    } else {
      parse_key(buffer_.data() + pos_, end_ - pos_, true, &key, &used);
    }
  }
  sequence_start_ns_ = 0;
  pos_ += used;
  return key;
}

int StdinKeyboard::sequence_wait_ms() const {
  if (sequence_start_ns_ == 0) return -1;
  const uint64_t passed = monotonic_ns() - sequence_start_ns_;
  if (passed >= kSequenceWindowNs) return 1;
  return static_cast<int>((kSequenceWindowNs - passed + 999999) / 1000000);
}

Key StdinKeyboard::refill_and_take() {
  switch (source_) {
    case Source::kNone: countdown_ = INT64_MAX; return Key{};
    case Source::kFile:
      countdown_ = 1;
      read_into_buffer();
      break;
    case Source::kTerminal:
    case Source::kStream: {
      countdown_ = kPollsBetweenClockLooks;
      const uint64_t now = monotonic_ns();
      if (now - last_look_ns_ < kLookNs) return Key{};
      last_look_ns_ = now;
      read_ready();
      break;
    }
  }
  return pos_ < end_ ? take() : Key{};
}

Key StdinKeyboard::poll_now() {
  if (pos_ < end_) {
    Key key = take();
    if (!key.empty() || source_ != Source::kTerminal) return key;
  }
  if (source_ == Source::kFile) return poll();
  last_look_ns_ = monotonic_ns();
  read_ready();
  return pos_ < end_ ? take() : Key{};
}

KeySource StdinKeyboard::key_source() const {
  switch (source_) {
    case Source::kTerminal:
      // In the background (continued there after a stop) the keys typed are
      // the foreground job's: they would wake every wait and never be ours.
      if (background_ || !signals::in_foreground(fd_)) return {};
      return {read_fd_, sequence_wait_ms()};
    case Source::kStream: return {fd_, -1};
    case Source::kFile:
    case Source::kNone: break;
  }
  return {};
}

WaitResult StdinKeyboard::wait(Key* key) {
  const unsigned continues = signals::continue_count();
  for (;;) {
    if (signals::received() != 0) return WaitResult::kSignal;
    if (pos_ < end_) {
      const Key taken = take();
      if (!taken.empty()) {
        *key = taken;
        return WaitResult::kKey;
      }
    }
    switch (source_) {
      case Source::kNone: return WaitResult::kEndOfKeys;
      case Source::kFile: read_into_buffer(); continue;
      case Source::kStream: break;
      case Source::kTerminal:
        if (!signals::in_foreground(fd_)) {
          if (!signals::stop_for_terminal_input()) return WaitResult::kEndOfKeys;
          continue;
        }
        if (signals::continue_count() != continues) return WaitResult::kResumed;
        break;
    }
    // The time runs out when an escape sequence's window has passed: take()
    // then ends it. A signal: look again.
    const short events = signals::wait_for(read_fd_, POLLIN, sequence_wait_ms());
    if (events == 0) continue;
    last_look_ns_ = monotonic_ns();
    const ssize_t n = read_into_buffer();
    // Ready but nothing to read: another reader of the terminal took the
    // bytes first (look again), or the terminal has gone away (or the job
    // was just sent to the background). A stream at its end is no source
    // any more (the loop ends).
    if (source_ == Source::kTerminal && n <= 0 && signals::in_foreground(fd_)) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n == 0 && (events & (POLLHUP | POLLERR)) == 0) continue;
      return WaitResult::kEndOfKeys;
    }
  }
}

void StdinKeyboard::discard_typeahead() {
  if (source_ != Source::kTerminal) return;
  pos_ = end_ = 0;
  sequence_start_ns_ = 0;
  tcflush(fd_, TCIFLUSH);
  while (read_into_buffer() > 0) pos_ = end_ = 0;
}

int LineAnswers::read_byte(char* byte) {
  for (;;) {
    if (signals::received() != 0) return -1;
    const ssize_t n = ::read(fd_, byte, 1);
    if (n == 1) return 1;
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
    signals::wait_for(fd_, POLLIN, -1);  // a shared non-blocking stream
  }
}

WaitResult LineAnswers::wait(Key* key) {
  if (ended_) return WaitResult::kEndOfKeys;
  char first = 0;
  const int got = read_byte(&first);
  if (got < 0) return WaitResult::kSignal;
  if (got == 0) {
    ended_ = true;
    return WaitResult::kEndOfKeys;
  }
  // The rest of the line is part of this answer.
  for (char byte = first; byte != '\n';) {
    const int more = read_byte(&byte);
    if (more < 0) return WaitResult::kSignal;
    if (more == 0) {
      ended_ = true;
      break;
    }
  }
  *key = Key::plain(first);
  return WaitResult::kKey;
}

}  // namespace siftone
