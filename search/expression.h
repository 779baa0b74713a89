// The search expression given after /IN: the grammar that classifies its
// words and checks that each may follow the one before, the compiler that
// turns them into the item table, and the /DEBUG listing of that table.
// The per-line test over the finished table is search/line_filter.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"

namespace siftone::search {

// The kind of an expression word, and the start and the end of the
// expression around them.
enum class Kind {
  kStart,
  kString,
  kColumn,
  kAnd,
  kOr,
  kXor,
  kNot,
  kOpen,
  kClose,
  kEnd,
};

// What an entry of the item table computes: a string item its search word,
// an operator entry its operator over the entries it names. The values are
// the table's own codes, shown in the /DEBUG listing.
enum class Condition : int32_t {
  kString = 0,
  kAnd = 3,
  kOr = 4,
  kXor = 5,
  kNot = 6,
};

// One entry of the item table. A string item has the condition kString; an
// operator entry has length 0 and its operands in first_operand (and, but
// for NOT, second_operand). Entries count from 1.
struct Item {
  std::array<char, 30> text{};  // first 30 characters, blank-padded; zeros for operators
  std::string word;             // the whole search word (folded under /I)
  int32_t length = 0;           // full length of the search word
  int32_t column = 0;           // column (from 1) the word must stand at; 0: anywhere
  int32_t first_operand = 0;    // index of an entry; 0: none
  int32_t second_operand = 0;
  Condition condition = Condition::kString;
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
  bool take_word(std::string_view word, std::string_view upper, bool quoted, Message* message);

  // The closing steps: when `debug`, appends the listing ("Debug results:"
  // and one line per entry, each ending in "\n"; the texts of the string
  // items are outside pieces) to *listing; then the end
  // check and the parenthesis check (false with *message on failure); then,
  // when `fold_case`, upper-cases the item texts.
  bool finish(bool debug, bool fold_case, Message* listing, Message* message);

  const std::vector<Item>& items() const { return items_; }

 private:
  // The kind of `word` from its text and the state so far.
  Kind classify(std::string_view word, std::string_view upper, bool quoted) const;
  // Appends a string item and reduces the current level.
  void add_string(std::string_view word);
  // Applies what is pending at `level` to the operand just completed.
  void reduce(int level);
  void append_listing(Message* listing) const;

  std::vector<Item> items_;
  // One level per open parenthesis (level 0 outside them all). Each slot
  // holds the index of the left operand of a pending operator, 0 if none.
  struct Level {
    int32_t and_slot = 0, or_slot = 0, xor_slot = 0;
    bool not_pending = false;
  };
  std::array<Level, 11> stack_{};
  Level& level_at(int depth) { return stack_[static_cast<size_t>(depth)]; }
  Kind last_kind_ = Kind::kStart;  // kind of the previous expression word
  std::string previous_word_;      // that word as typed, for the messages
  int depth_ = 0;                  // parentheses not yet closed, at most 10
  int32_t latest_string_ = 0;      // index of the latest string item, for a column
};

// The case folding of the search: letters a to z become A to Z; every
// other byte stays. `from` and `to` may be the same buffer. Used on the
// item texts at set-up; written without a branch or a table look-up, which
// lets the compiler vectorise the loop.
inline void fold_into(const char* from, size_t n, char* to) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(from);
  unsigned char* out = reinterpret_cast<unsigned char*>(to);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = in[i];
    const bool small = static_cast<unsigned char>(c - 'a') < 26;
    out[i] = static_cast<unsigned char>(c - (small ? 'a' - 'A' : 0));
  }
}

}  // namespace siftone::search
