// The search expression given after /IN: the grammar that checks its words,
// the compiler that turns them into the item table, the /DEBUG listing, and
// the per-line test.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace siftone::search {

// Item kinds; 3 to 6 are also the condition codes of operator entries.
enum Kind : int {
  kStart = 0,
  kString = 1,
  kColumn = 2,
  kAnd = 3,
  kOr = 4,
  kXor = 5,
  kNot = 6,
  kOpen = 7,
  kClose = 8,
  kEnd = 9,
};

// One entry of the item table. A string item has Cond 0; an operator entry
// has Len 0, its operands in Op1 (and Op2), and Cond 3 AND, 4 OR, 5 XOR,
// 6 NOT.
struct Item {
  std::array<char, 30> text{};  // first 30 characters, blank-padded; zeros for operators
  std::string word;             // the whole search word (folded under /I)
  int32_t Len = 0;              // full length of the search word
  int32_t Pos = 0;              // column (from 1) the word must stand at; 0: anywhere
  int32_t Op1 = 0;
  int32_t Op2 = 0;
  int32_t Cond = 0;
};

// Classifies and compiles the expression words, one call per word, in
// argument-list order. A second /IN continues the same expression.
class Expression {
 public:
  Expression();

  // Takes one expression word: as it stands in the argument list, its
  // upper-cased copy, and whether it was quoted on the command line (a
  // quoted word is always a search string). Returns false, with the refusal
  // message (without line end) in *message, when the word may not stand
  // here or is a column above 2,147,483,647. The caller then clears the
  // screen, prints the message and shows the help.
  // REQUIRES: `word` is not empty.
  bool take_word(std::string_view word, std::string_view upper, bool quoted,
                 std::string* message);

  // The closing steps: when `debug`, appends the listing ("Debug results:"
  // and one line per entry, each ending in "\n") to *listing; then the end
  // check and the parenthesis check (false with *message on failure); then,
  // when `fold_case`, upper-cases the item texts.
  bool finish(bool debug, bool fold_case, std::string* listing,
              std::string* message);

  const std::vector<Item>& items() const { return items_; }

 private:
  // The kind of `word` from its text and the state so far.
  int classify(std::string_view word, std::string_view upper,
               bool quoted) const;
  // Appends a string item and reduces the current level.
  void add_string(std::string_view word);
  // Applies what is pending at `level` to the operand just completed.
  void reduce(int level);
  void append_listing(std::string* listing) const;

  std::vector<Item> items_;
  // One level per open parenthesis (level 0 outside them all). Each slot
  // holds the index of the left operand of a pending operator, 0 if none.
  struct Level {
    int32_t and_slot = 0, or_slot = 0, xor_slot = 0;
    bool not_pending = false;
  };
  std::array<Level, 11> stack_{};
  int last_kind_ = kStart;     // kind of the previous expression word
  std::string previous_word_;  // that word as typed, for the messages
  int depth_ = 0;              // parentheses not yet closed, at most 10
  int32_t latest_string_ = 0;  // index of the latest string item, for a column
};

// Tests lines against a finished expression. Keeps its own reusable
// buffers, so a test allocates nothing once the buffers have grown to the
// longest line.
class LineFilter {
 public:
  LineFilter(const Expression& expression, bool ignore_case, bool invert);

  // True when the line passes: it satisfies the expression (or, inverted,
  // does not). Always true for an empty item table. Under `ignore_case`
  // letters a to z match in either case; every other byte matches exactly.
  bool keep(std::string_view line);

 private:
  // Horspool shifts by the byte under the window's last position.
  using ShiftTable = std::array<uint32_t, 256>;

  // One entry as the per-line loop reads it, prepared at construction.
  struct Step {
    int32_t cond = 0;
    int32_t op1 = 0, op2 = 0;  // 0-based operand indexes
    std::string word;          // folded under ignore_case
    size_t start = 0;          // 0-based column; kAnywhere: no column
    int32_t shift = -1;        // index into shifts_; -1: search with memmem
  };
  static constexpr size_t kAnywhere = static_cast<size_t>(-1);

  bool occurs(const Step& step, const char* subject, size_t size) const;

  bool ignore_case_;
  bool invert_;
  std::vector<Step> steps_;
  std::vector<ShiftTable> shifts_;
  std::string folded_;            // the folded line; grows, never shrinks
  std::vector<uint8_t> results_;  // one truth value per entry
};

}  // namespace siftone::search
