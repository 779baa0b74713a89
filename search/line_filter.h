// The per-line test of the search: whether a line passes a finished
// expression (search/expression.h), under /I and /V.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/expression.h"

namespace siftone::search {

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
