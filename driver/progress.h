// The progress line: "Records in ######   Dups #######   Written ######".
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace siftone {

class Console;

inline constexpr std::string_view kProgressFormat =
    "Records in ######   Dups #######   Written ######";

// The progress text for the three counts; a count wider than its field is
// written whole after a "%".
std::string progress_text(int64_t records, int64_t dups, int64_t written);

// Owns the progress row. Redirected, every refresh is a line of its own;
// the lines are gathered in a small block that goes to the console when
// full and at flush(). On a terminal, refreshes are coalesced: written
// about 30 times a second and at flush(), so that the screen ends up
// exactly as if every refresh had been written, even when the progress row
// is the bottom row and each refresh scrolls the screen. In the background
// nothing is written; the refreshes wait for the foreground. Either way,
// flush() (or finish() when the run ends) must come before any other
// console text, before a wait and at the end. Beside the data on the
// console's terminal (Console::beside_data) no refresh is written but the
// last one, at finish(), as a line of its own.
class Progress {
 public:
  explicit Progress(Console& console);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Takes the cursor's row as the progress row.
  void start();

  void refresh(int64_t records, int64_t dups, int64_t written) {
    if (!coalesce_) {
      // The counts move by at most one per record, so the line is mostly
      // brought up to date digit by digit, and lines are gathered into a
      // block before they go to the console.
      if (!step(0, records) || !step(1, dups) || !step(2, written)) format(records, dups, written);
      if (lines_.size() - lines_fill_ < size_ + 1) hand_over_lines();
      std::memcpy(lines_.data() + lines_fill_, text_, size_);
      lines_[lines_fill_ + size_] = '\n';
      lines_fill_ += size_ + 1;
      return;
    }
    Counts& slot = recent_[next_];
    slot = {records, dups, written};
    if (++next_ == recent_.size()) next_ = 0;
    ++pending_;
    if (--countdown_ == 0) maybe_flush();
  }

  // Writes the refreshes not yet shown.
  void flush() { flush(false); }
  // The same when the run ends: the last refresh is written whole, even
  // when it is wider than the terminal (in the background, at the
  // cursor).
  void finish() { flush(true); }

 private:
  struct Counts {
    int64_t records, dups, written;
  };
  void write_now(const Counts& counts, bool whole);
  void maybe_flush();
  void flush(bool last);
  // Formats the whole line into text_ and notes where the counts stand.
  void format(int64_t records, int64_t dups, int64_t written);
  // Brings count `field` of text_ to `value` in place; false when that
  // takes a full format (not one more than before, or one digit more).
  bool step(int field, int64_t value) {
    Field& f = fields_[field];
    if (value == f.value) return true;
    if (value != f.value + 1) return false;
    size_t at = f.end;
    while (at > f.first && text_[at - 1] == '9') text_[--at] = '0';
    if (at == f.first) return false;
    ++text_[at - 1];
    f.value = value;
    return true;
  }
  // Gives the gathered lines to the console.
  void hand_over_lines();

  Console& console_;
  bool coalesce_;
  bool last_only_;
  std::vector<Counts> recent_;  // the last screenful of refreshes
  size_t next_ = 0;
  uint64_t pending_ = 0;
  uint32_t countdown_;
  uint64_t last_flush_ns_ = 0;
  char text_[128];
  size_t size_ = 0;  // of the line in text_
  // The digits of each count in text_: [first, end).
  struct Field {
    int64_t value = -1;
    size_t first = 0, end = 0;
  };
  Field fields_[3];
  std::vector<char> lines_;  // redirected: refreshes not yet handed over
  size_t lines_fill_ = 0;
};

}  // namespace siftone
