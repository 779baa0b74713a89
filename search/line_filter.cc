// The per-line evaluation of the item table: every entry once, in index
// order, over the line as it is; string items are found by a fixed-position
// compare or by a search anywhere in the line (search/word_finder.h).
#include "search/line_filter.h"

#include <cstddef>

namespace siftone::search {

LineFilter::LineFilter(const Expression& expression, bool ignore_case, bool invert)
    : invert_(invert), results_(expression.items().size()) {
  for (const Item& item : expression.items()) {
    Step step;
    step.condition = item.condition;
    step.first = item.first_operand - 1;
    step.second = item.second_operand - 1;
    if (item.condition == Condition::kString) {
      step.word = words_.size();
      words_.emplace_back(item.word, ignore_case);
      // Columns count from 1.
      step.start = item.column == 0 ? kAnywhere : static_cast<size_t>(item.column) - 1;
    }
    steps_.push_back(step);
  }
}

bool LineFilter::keep(std::string_view line) {
  const size_t count = steps_.size();
  if (count == 0) return true;
  if (count == 1) {  // a table of one entry holds one string item
    const Step& step = steps_[0];
    const WordFinder& word = words_[step.word];
    const bool value =
        step.start == kAnywhere ? word.occurs(line) : word.stands_at(line, step.start);
    return value != invert_;
  }

  // Every entry is computed once, in index order, with no short-cut; each
  // operand index is lower than the entry's own.
  uint8_t* result = results_.data();
  for (size_t i = 0; i < count; ++i) {
    const Step& step = steps_[i];
    bool value = false;
    switch (step.condition) {
      case Condition::kString:
        value = step.start == kAnywhere ? words_[step.word].occurs(line)
                                        : words_[step.word].stands_at(line, step.start);
        break;
      case Condition::kAnd: value = result[step.first] && result[step.second]; break;
      case Condition::kOr: value = result[step.first] || result[step.second]; break;
      case Condition::kXor: value = result[step.first] != result[step.second]; break;
      case Condition::kNot: value = !result[step.first]; break;
    }
    result[i] = value;
  }

  bool last = result[count - 1] != 0;
  if (invert_) last = !last;
  return last;
}

void LineFilter::keep_lines(const std::string_view* lines, size_t count, bool* kept) {
  for (size_t i = 0; i < count; ++i) kept[i] = keep(lines[i]);
}

}  // namespace siftone::search
