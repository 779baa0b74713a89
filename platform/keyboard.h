// The keyboard: standard input, polled without waiting once per record and
// waited on at the pager, the overwrite prompt and the fatal report.
//
// On a terminal that is ours (standard input a terminal in the foreground)
// the terminal is put in non-canonical, no-echo mode for the run (Ctrl-C
// and Ctrl-\ still interrupt) and restored on every way out. A lone ESC
// byte is Esc; the escape sequences of arrow, function and editing keys
// become NUL plus the PC scan code. Otherwise the bytes of standard input
// are the keys, one per poll. The poll never waits, and never changes the
// file status flags of standard input, which other processes share.
//
// A terminal is read through a non-blocking descriptor of its own (the
// terminal opened anew), never through a blocking one: another reader of
// the same terminal (a pager at the end of the pipeline) may change its
// mode or take a byte between a poll and the read, and a read that then
// finds nothing is no key, never a wait. At the end the terminal's mode is
// put back only while it is still the one the keyboard set: a program that
// has set its own since keeps it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <vector>

#include "base/keys.h"

namespace siftone {

// What a wait for a key found.
enum class WaitResult {
  kKey,        // a key arrived
  kEndOfKeys,  // none can come: redirected input is exhausted, the terminal is gone or not ours
  kSignal,     // a terminating signal arrived (signals::received() tells which)
  kResumed,    // the program was stopped and is back in the foreground: the
               // waiting prompt is to be shown again (then wait again)
};

// Where keys arrive while the run waits for something else (a read of the
// input): a descriptor to poll for POLLIN, -1 when no key arrives there
// (standard input is a regular file, which gives one key per poll, or it
// is at its end, or a terminal that is not ours); and the longest such a
// wait may last before poll() has a key to give (the rest of an escape
// sequence), -1 for no limit.
struct KeySource {
  int fd = -1;
  int timeout_ms = -1;
};

// The keyboard as the run sees it: polled once per record, waited on at
// the stops.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Standard input is a terminal that we drive (in the foreground).
  virtual bool is_terminal() const = 0;
  // A key if one is waiting, else nothing; never waits.
  virtual Key poll() = 0;
  // Blocks until a key arrives, none can come, or a terminating signal
  // comes. A terminal's job that is in the background stops until it is
  // brought back, as any reader of the terminal does.
  virtual WaitResult wait(Key* key) = 0;
  // Drops the keys typed ahead (a terminal only; redirected input keeps
  // every byte, each answering one stop).
  virtual void discard_typeahead() = 0;

  // See KeySource.
  virtual KeySource key_source() const { return {}; }
  // Like poll(), but looks at the source at once (poll() looks at a
  // terminal or a pipe only every millisecond or so).
  virtual Key poll_now() { return poll(); }
  // Time may have passed since the last poll without many polls (a block
  // of long lines was read): the next poll reads the clock.
  virtual void look_soon() {}
  // True when each of the next `polls` polls would give no key without
  // looking at the source: they count as done. False, with nothing done,
  // when one of them might give a key: the caller polls one by one.
  virtual bool skip_polls(int64_t /*polls*/) { return false; }
};

// Standard input as the keyboard.
class StdinKeyboard final : public Keyboard {
 public:
  explicit StdinKeyboard(int fd);
  ~StdinKeyboard() override;
  StdinKeyboard(const StdinKeyboard&) = delete;
  StdinKeyboard& operator=(const StdinKeyboard&) = delete;

  bool is_terminal() const override { return source_ == Source::kTerminal; }

  // Costs no system call per record: a terminal or a pipe is looked at
  // again only when the queue is empty and about a millisecond has passed
  // (the clock is read once every so many polls), and then without
  // waiting; a regular file is read in large blocks. After the input is
  // exhausted, yields nothing.
  Key poll() override {
    if (pos_ < end_) return take();
    if (--countdown_ > 0) return Key{};
    return refill_and_take();
  }

  WaitResult wait(Key* key) override;
  void discard_typeahead() override;
  KeySource key_source() const override;
  Key poll_now() override;
  void look_soon() override {
    if (countdown_ > 1 && source_ != Source::kNone) countdown_ = 1;
  }
  bool skip_polls(int64_t polls) override {
    if (pos_ < end_ || countdown_ <= polls) return false;
    countdown_ -= polls;
    return true;
  }

  // Puts the terminal back into the mode it had at start-up. Idempotent.
  void restore();

 private:
  enum class Source {
    kTerminal,  // a terminal in raw mode, parsed for sequences
    kFile,      // a regular file: read in blocks, never waits
    kStream,    // a pipe, FIFO, socket or device: a byte when one is ready
    kNone,      // no key can come: at its end, or a terminal not ours
  };

  Key take();
  Key refill_and_take();
  // Reads what the source has without waiting. Returns what read() gave
  // (0 at the end of a stream or a terminal gone; -1 nothing yet or an
  // error, see errno).
  ssize_t read_ready();
  ssize_t read_into_buffer();
  // The terminal is ours again after a read found the job in the
  // background: false while it is not.
  bool terminal_back();
  // The rest of the escape sequence's window, in whole milliseconds
  // (at least 1); -1 when no sequence is pending.
  int sequence_wait_ms() const;
  void compact();

  // The terminal's mode is still the one set for the run, flag for flag
  // (another program that sets its own changes some).
  bool mode_is_ours() const;

  int fd_;
  int read_fd_;  // where the bytes are read: fd_, or the terminal opened anew
  bool owns_read_fd_ = false;
  bool poll_before_read_ = false;  // a terminal that could not be opened anew non-blocking
  Source source_ = Source::kNone;
  bool background_ = false;  // a read of the terminal found the job in the background
  bool raw_on_ = false;
  struct termios saved_ {};
  struct termios raw_ {};
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  int64_t countdown_ = 1;
  uint64_t last_look_ns_ = 0;
  uint64_t sequence_start_ns_ = 0;  // the first byte of a pending sequence was seen; 0: none
};

// The answers of a prompt from a redirected standard input that carries
// no data (a script's `echo A | siftone in out`): each wait reads one
// whole line, a byte at a time so that nothing after it is taken from
// the script, and gives its first byte as the key (an empty line gives
// the line feed). Never a key during the run: poll() yields nothing.
class LineAnswers final : public Keyboard {
 public:
  explicit LineAnswers(int fd) : fd_(fd) {}
  bool is_terminal() const override { return false; }
  Key poll() override { return Key{}; }
  // kEndOfKeys at the end of the input (or a failed read).
  WaitResult wait(Key* key) override;
  void discard_typeahead() override {}

 private:
  // One byte: 1, 0 at the end, -1 after a terminating signal.
  int read_byte(char* byte);

  int fd_;
  bool ended_ = false;
};

}  // namespace siftone
