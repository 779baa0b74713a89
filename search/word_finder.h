// WordFinder: one search word, looked for in a line, at a given place or
// anywhere, in time linear in the lengths of the line and of the word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace siftone::search {

// One search word, prepared once, looked for in lines: anywhere, or at a
// given place. Under `ignore_case` letters a to z match in either case and
// every other byte matches only itself ('@' never matches '`'). A search
// anywhere costs time linear in the lengths of the line and of the word,
// whatever their bytes, and allocates nothing.
class WordFinder {
 public:
  // How the positions where the word may begin are found. kFast is the
  // best this machine has (16 positions at a time with SSE2, otherwise
  // kPortable); kPortable looks at one position at a time; kTwoWay uses
  // the Two-Way search alone, as every scan does once its candidates turn
  // out dense. All give the same answers; tests run each of them.
  enum class Scan { kFast, kPortable, kTwoWay };

  // REQUIRES: `word` is not empty.
  WordFinder(std::string_view word, bool ignore_case, Scan scan = Scan::kFast);

  static constexpr size_t kNowhere = static_cast<size_t>(-1);

  // Where the word first occurs in `text` (0-based), kNowhere when it does
  // not. Costs time linear in the bytes up to the end of that occurrence
  // (and a few blocks of 16 beyond it).
  size_t find(std::string_view text) const;

  // Whether the word occurs anywhere in the line.
  bool occurs(std::string_view line) const { return find(line) != kNowhere; }

  // Whether the whole word stands in the line from `start` on (0-based); a
  // word that would run past the end of the line does not stand there.
  bool stands_at(std::string_view line, size_t start) const;

 private:
  template <bool kFold, bool kVector>
  bool middle_matches(const char* at) const;
  // Compares the word at the positions base + i for the bits i set in
  // `bits`, in rising order, counting the work of the misses in *work:
  // kGoOn when none matched, else where the word first occurs in the
  // subject (kNowhere: not in it).
  static constexpr size_t kGoOn = kNowhere - 1;
  template <bool kFold, bool kVector>
  [[gnu::noinline]] size_t try_candidates(const char* subject, size_t size, size_t base,
                                          uint64_t bits, size_t* work) const;
  // The searches: where the word first occurs, or kNowhere.
  template <bool kFold>
  size_t scan_portable(const char* subject, size_t size) const;
  template <bool kFold>
  size_t scan_vector(const char* subject, size_t size) const;
  template <bool kFold>
  size_t two_way(const char* subject, size_t size) const;

  bool ignore_case_;
  Scan scan_;
  // The word as lines are compared with it: a byte b of the line matches
  // the word's byte i when (b | mask_[i]) == target_[i]. Under ignore_case
  // target_ holds letters in small case and mask_ has the case bit (0x20)
  // where a letter stands and 0 elsewhere; otherwise mask_ is all 0.
  std::string target_;
  std::string mask_;
  // 16 copies each of the first and the last byte of target_, then of
  // their mask_ bytes: what the vector scan compares with.
  alignas(16) std::array<char, 64> ends_{};
  // The Two-Way search's critical factorization of target_: the right
  // part begins at critical_; period_ is the shift after a whole match of
  // the right part and a miss in the left one.
  size_t critical_ = 0;
  size_t period_ = 1;
  bool periodic_ = false;  // target_ has period period_: the search remembers
};

}  // namespace siftone::search
