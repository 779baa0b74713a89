// The per-line evaluation of the item table: every entry once, in index
// order, over the line as it is; string items are found by a fixed-position
// compare or by a search anywhere in the line (search/word_finder.h).
//
// Many lines of one buffer at once: each word searched anywhere is looked
// for once in the whole stretch of the buffer that holds the lines, and
// only the lines that hold an occurrence of a word are evaluated one by
// one. Every other line gives what the table gives with every string item
// false: a word tied to a column stands there only if it occurs in the
// line, so NOT, XOR, columns and /V come out as a line-by-line test gives.
#include "search/line_filter.h"

#include <algorithm>
#include <cstddef>
#include <string>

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

  std::vector<std::string> scanned_texts;
  std::vector<uint8_t> values(steps_.size());
  uint8_t* absent = values.data();
  for (size_t i = 0; i < steps_.size(); ++i) {
    const Step& step = steps_[i];
    bool value = false;
    switch (step.condition) {
      case Condition::kString: {
        const std::string& word = expression.items()[i].word;
        if (step.start != kAnywhere) {
          column_steps_.push_back(i);
        } else if (std::find(scanned_texts.begin(), scanned_texts.end(), word) ==
                   scanned_texts.end()) {
          if (scanned_texts.empty()) sole_text_ = word;
          scanned_texts.push_back(word);
          scanned_words_.push_back(step.word);
          scanned_lengths_.push_back(word.size());
        }
        break;
      }
      case Condition::kAnd: value = absent[step.first] && absent[step.second]; break;
      case Condition::kOr: value = absent[step.first] || absent[step.second]; break;
      case Condition::kXor: value = absent[step.first] != absent[step.second]; break;
      case Condition::kNot: value = !absent[step.first]; break;
    }
    absent[i] = value;
  }
  without_words_ = steps_.empty() || (values.back() != 0) != invert_;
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
  if (steps_.empty()) {
    std::fill(kept, kept + count, true);
    return;
  }
  // First kept[i] marks the lines that hold a word.
  std::fill(kept, kept + count, false);
  for (size_t k = 0; k < scanned_words_.size(); ++k) {
    mark_occurrences(words_[scanned_words_[k]], scanned_lengths_[k], lines, count, kept);
  }
  for (size_t index : column_steps_) {
    const Step& step = steps_[index];
    const WordFinder& word = words_[step.word];
    for (size_t i = 0; i < count; ++i) {
      if (!kept[i] && word.stands_at(lines[i], step.start)) kept[i] = true;
    }
  }
  if (steps_.size() == 1) {
    // The one string item: its lines are marked exactly.
    for (size_t i = 0; i < count; ++i) kept[i] = kept[i] != invert_;
    return;
  }
  for (size_t i = 0; i < count; ++i) kept[i] = kept[i] ? keep(lines[i]) : without_words_;
}

// One search after another through the stretch from the first line's start
// to the last line's end. An occurrence that does not lie wholly inside one
// line (it takes in a line end, or blanks trimmed off) marks no line; the
// occurrences that begin inside it, before its end, can only lie in lines
// that begin there too, and each of those is searched on its own, once.
// Each search of the stretch thus begins at or beyond the end of the
// occurrence found before, and the whole stays linear.
void LineFilter::mark_occurrences(const WordFinder& word, size_t length,
                                  const std::string_view* lines, size_t count, bool* marked) {
  if (count == 0) return;
  const char* from = lines[0].data();
  const char* const end = lines[count - 1].data() + lines[count - 1].size();
  size_t i = 0;  // no line before lines[i] ends after `from`
  while (static_cast<size_t>(end - from) >= length) {
    const size_t found = word.find(std::string_view(from, static_cast<size_t>(end - from)));
    if (found == WordFinder::kNowhere) return;
    const char* const hit = from + found;
    const char* const hit_end = hit + length;
    while (i < count && lines[i].data() + lines[i].size() <= hit) ++i;
    if (i == count) return;
    const char* const line_end = lines[i].data() + lines[i].size();
    if (lines[i].data() <= hit && hit_end <= line_end) {
      marked[i] = true;
      from = line_end;
      ++i;
      continue;
    }
    from = hit_end;
    for (size_t j = lines[i].data() <= hit ? i + 1 : i; j < count && lines[j].data() < hit_end;
         ++j) {
      if (lines[j].size() >= length) {
        if (!marked[j]) marked[j] = word.occurs(lines[j]);
        from = std::max(from, lines[j].data() + lines[j].size());
      }
    }
  }
}

}  // namespace siftone::search
