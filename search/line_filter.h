// The per-line test of the search: whether a line passes a finished
// expression (search/expression.h), under /I and /V.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/expression.h"
#include "search/word_finder.h"

namespace siftone::search {

// Tests lines against a finished expression. Keeps no copy of the line: a
// test allocates nothing.
class LineFilter {
 public:
  LineFilter(const Expression& expression, bool ignore_case, bool invert);

  // True when the line passes: it satisfies the expression (or, inverted,
  // does not). Always true for an empty item table. Under `ignore_case`
  // letters a to z match in either case; every other byte matches exactly.
  bool keep(std::string_view line);

  // keep[i] = keep(lines[i]) for each of the `count` lines, which lie in
  // increasing order in one buffer: lines[i + 1].data() >= lines[i].data() +
  // lines[i].size(). Every line has kPadded readable bytes after its start
  // (base/bytes.h), as the line reader's lines do. The bytes between the
  // lines are read but never matched. Time linear in the bytes from the
  // first line's start to the last line's end, whatever the words; the
  // lines that hold none of the words are not looked at one by one.
  void keep_lines(const std::string_view* lines, size_t count, bool* keep);

  // The one word a line must hold to pass, where the expression has one
  // (searched anywhere, none tied to a column, and a line that holds no
  // word does not pass): only the lines around its occurrences may pass,
  // and keep_lines() of those lines alone decides them. nullptr otherwise;
  // `text` is set to the word's bytes.
  const WordFinder* sole_word(std::string_view* text) const {
    if (without_words_ || !column_steps_.empty() || scanned_words_.size() != 1) return nullptr;
    *text = sole_text_;
    return &words_[scanned_words_[0]];
  }

 private:
  // One entry as the per-line loop reads it, prepared at construction.
  struct Step {
    Condition condition = Condition::kString;
    int32_t first = 0, second = 0;  // 0-based indexes of the operand entries
    size_t word = 0;                // string items: index into words_
    size_t start = 0;               // 0-based column; kAnywhere: no column
  };
  static constexpr size_t kAnywhere = static_cast<size_t>(-1);

  // Sets marked[i] for each line that holds an occurrence of the word,
  // leaving the others as they are.
  static void mark_occurrences(const WordFinder& word, size_t length, const std::string_view* lines,
                               size_t count, bool* marked);

  bool invert_;
  std::vector<Step> steps_;
  std::vector<WordFinder> words_;
  std::vector<uint8_t> results_;  // one truth value per entry
  // For keep_lines: the words searched anywhere, each text once (indexes
  // into words_), and their lengths; the string steps tied to a column;
  // what a line holding none of the words gives.
  std::vector<size_t> scanned_words_;
  std::vector<size_t> scanned_lengths_;
  std::vector<size_t> column_steps_;
  bool without_words_ = true;
  std::string sole_text_;  // the first word searched anywhere
};

}  // namespace siftone::search
