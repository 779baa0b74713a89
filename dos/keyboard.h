// The keyboard: standard input, polled without waiting once per record and
// waited on at the pager, the overwrite prompt and the fatal report.
//
// On a terminal that is ours (standard input a terminal in the foreground)
// the terminal is put in non-canonical, no-echo mode for the run (Ctrl-C
// still interrupts) and restored on every way out. A lone ESC byte is Esc;
// the escape sequences of arrow, function and editing keys become NUL plus
// the PC scan code. Otherwise the bytes of standard input are the keys, one
// per poll.
#pragma once

#include <termios.h>

#include <cstdint>
#include <vector>

#include "dos/keys.h"

namespace siftone {

// What a wait for a key found.
enum class WaitResult {
  kKey,        // a key arrived
  kEndOfKeys,  // none can come: redirected input is exhausted, the terminal is gone or not ours
  kSignal,     // a terminating signal arrived (signals::received() tells which)
  kResumed,    // the program was stopped and is back in the foreground: the
               // waiting prompt is to be shown again (then wait again)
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
  // Blocks until a key arrives or none can come. A terminal's job that is
  // in the background stops until it is brought back, as any reader of the
  // terminal does.
  virtual WaitResult wait(Key* key) = 0;
  // Drops the keys typed ahead (a terminal only; redirected input keeps
  // every byte, each answering one stop).
  virtual void discard_typeahead() = 0;
};

// Standard input as the keyboard.
class StdinKeyboard final : public Keyboard {
 public:
  explicit StdinKeyboard(int fd);
  ~StdinKeyboard() override;
  StdinKeyboard(const StdinKeyboard&) = delete;
  StdinKeyboard& operator=(const StdinKeyboard&) = delete;

  bool is_terminal() const override { return terminal_; }

  // Costs no system call per record: a terminal is looked at again only
  // when the queue is empty and about a millisecond has passed; redirected
  // input is read in large blocks. After redirected input is exhausted,
  // yields nothing.
  Key poll() override {
    if (pos_ < end_) return take();
    if (--countdown_ > 0) return Key{};
    return refill_and_take();
  }

  WaitResult wait(Key* key) override;
  void discard_typeahead() override;

  // Puts the terminal back into the mode it had at start-up. Idempotent.
  void restore();

 private:
  Key take();
  Key refill_and_take();

  bool read_available(int timeout_ms);
  void compact();

  int fd_;
  bool terminal_ = false;    // a terminal in raw mode, parsed for sequences
  bool usable_ = true;       // false: a terminal that is not ours
  bool exhausted_ = false;   // redirected input at its end
  bool background_ = false;  // a read found the job in the background
  bool raw_on_ = false;
  struct termios saved_ {};
  struct termios raw_ {};
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  int64_t countdown_ = 1;
  uint64_t last_look_ns_ = 0;
};

}  // namespace siftone
