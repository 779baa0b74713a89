// The progress line: "Records in ######   Dups #######   Written ######".
#pragma once

#include <cstdint>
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

// Owns the progress row. Redirected, every refresh is a line of its own.
// On a terminal, refreshes are coalesced: written about 30 times a second,
// and whenever flush() is called (before any other console text, before a
// wait, at the end), so that the screen ends up exactly as if every
// refresh had been written, even when the progress row is the bottom row
// and each refresh scrolls the screen.
class Progress {
 public:
  explicit Progress(Console& console);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Takes the cursor's row as the progress row.
  void start();

  void refresh(int64_t records, int64_t dups, int64_t written) {
    if (!coalesce_) {
      write_now(records, dups, written);
      return;
    }
    Counts& slot = recent_[next_];
    slot = {records, dups, written};
    if (++next_ == recent_.size()) next_ = 0;
    ++pending_;
    if (--countdown_ == 0) maybe_flush();
  }

  // Writes the refreshes not yet shown.
  void flush();

 private:
  struct Counts {
    int64_t records, dups, written;
  };
  void write_now(int64_t records, int64_t dups, int64_t written);
  void maybe_flush();

  Console& console_;
  bool coalesce_;
  std::vector<Counts> recent_;  // the last screenful of refreshes
  size_t next_ = 0;
  uint64_t pending_ = 0;
  uint32_t countdown_;
  uint64_t last_flush_ns_ = 0;
  char text_[128];
};

}  // namespace siftone
