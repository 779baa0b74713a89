// The per-line test of the search: whether a line passes a finished
// expression (search/expression.h), under /I and /V.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // (base/bytes.h), as the line reader's lines do.
  void keep_lines(const std::string_view* lines, size_t count, bool* keep);

 private:
  // One entry as the per-line loop reads it, prepared at construction.
  struct Step {
    Condition condition = Condition::kString;
    int32_t first = 0, second = 0;  // 0-based indexes of the operand entries
    size_t word = 0;                // string items: index into words_
    size_t start = 0;               // 0-based column; kAnywhere: no column
  };
  static constexpr size_t kAnywhere = static_cast<size_t>(-1);

  bool invert_;
  std::vector<Step> steps_;
  std::vector<WordFinder> words_;
  std::vector<uint8_t> results_;  // one truth value per entry
};

}  // namespace siftone::search
