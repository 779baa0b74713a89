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
    step.cond = item.Cond;
    step.op1 = item.Op1 - 1;
    step.op2 = item.Op2 - 1;
    if (item.Cond == 0) {
      step.word = words_.size();
      words_.emplace_back(item.word, ignore_case);
      step.start = item.Pos == 0 ? kAnywhere : static_cast<size_t>(item.Pos) - 1;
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
    switch (step.cond) {
      case 0:
        // Columns count from 1.
        value = step.start == kAnywhere ? words_[step.word].occurs(line)
                                        : words_[step.word].stands_at(line, step.start);
        break;
      case kAnd: value = result[step.op1] && result[step.op2]; break;
      case kOr: value = result[step.op1] || result[step.op2]; break;
      case kXor: value = result[step.op1] != result[step.op2]; break;
      case kNot: value = !result[step.op1]; break;
      default: break;
    }
    result[i] = value;
  }

  bool last = result[count - 1] != 0;
  if (invert_) last = !last;
  return last;
}

}  // namespace siftone::search
