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
#include <string_view>
#include <vector>

namespace siftone {

// Nothing (size 0), an ordinary key (size 1; Esc is 27), or an extended
// key (size 2: NUL and the scan code).
struct Key {
  char bytes[2] = {0, 0};
  uint8_t size = 0;
  bool empty() const { return size == 0; }
  bool is_escape() const { return size == 1 && bytes[0] == 27; }
  std::string_view view() const { return {bytes, size}; }
};

// Scan codes of the extended keys.
inline constexpr char kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77,
                      kScanHome = 71, kScanEnd = 79, kScanPageUp = 73, kScanPageDown = 81,
                      kScanInsert = 82, kScanDelete = 83, kScanF1 = 59;

class Keyboard {
 public:
  explicit Keyboard(int fd);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Standard input is a terminal that we drive (in the foreground).
  bool is_terminal() const { return terminal_; }

  // A key if one is waiting, else nothing; never waits. Costs no system
  // call per record: a terminal is looked at again only when the queue is
  // empty and about a millisecond has passed; redirected input is read in
  // large blocks. After redirected input is exhausted, yields nothing.
  Key poll() {
    if (pos_ < end_) return take();
    if (--countdown_ > 0) return Key{};
    return refill_and_take();
  }

  // Blocks until a key arrives. False when none can come: redirected input
  // is exhausted, the terminal is not ours, or a signal arrived.
  bool wait(Key* key);

  // Drops the keys typed ahead (a terminal only; redirected input keeps
  // every byte, each answering one stop).
  void discard_typeahead();

  // Puts the terminal back into the mode it had at start-up. Idempotent.
  void restore();

  // The keys in `bytes` as the terminal parser reads them (for tests).
  static std::vector<Key> parse_for_test(std::string_view bytes);

 private:
  Key take();
  Key refill_and_take();
  bool read_available(int timeout_ms);
  void compact();

  int fd_;
  bool terminal_ = false;   // a terminal in raw mode, parsed for sequences
  bool usable_ = true;      // false: a terminal that is not ours
  bool exhausted_ = false;  // redirected input at its end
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

namespace siftone {

// Waits for a key; when none can come, ends the run: with 128 plus the
// signal number after a signal, else with `end_status`.
Key wait_or_end(Keyboard& keyboard, int end_status);

}  // namespace siftone
