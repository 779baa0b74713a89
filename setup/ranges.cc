#include "setup/ranges.h"

#include "base/helpers.h"
#include "setup/texts.h"

namespace siftone {

namespace {

std::vector<GivenRange>& ranges_of(RangeKind kind, CommandLine& command_line) {
  switch (kind) {
    case RangeKind::kColumn: return command_line.columns;
    case RangeKind::kField: return command_line.fields;
    case RangeKind::kLine: break;
  }
  return command_line.lines;
}

// A field range word that names fields: it holds a byte other than the
// digits, "-", "/" and "+" of a range of numbers.
bool is_field_name(std::string_view word) {
  for (const char c : word)
    if (!((c >= '0' && c <= '9') || c == '-' || c == '/' || c == '+')) return true;
  return false;
}

// A refusal: the message and, when asked for, its line.
bool refuse(Message* message, Message* line, Message message_text, Message line_text) {
  *message = std::move(message_text);
  // The line may be left out by passing null; the message pointer may not.
  if (line != nullptr) *line = std::move(line_text);
  return false;
}

}  // namespace

void open_range(RangeKind kind, CommandLine& command_line) {
  if (kind != RangeKind::kLine) command_line.key_from_fields = kind == RangeKind::kField;
  ranges_of(kind, command_line).emplace_back();
}

bool read_range_word(ArgumentList& list, size_t slot, RangeKind kind, CommandLine& command_line,
                     size_t* used, Message* message, Message* line) {
  std::string& word = list.words[slot];
  const std::string as_typed = word;  // a refusal names the word the user typed
  // A field range that is no number names its fields by the header.
  if (kind == RangeKind::kField && is_field_name(word)) {
    ranges_of(kind, command_line).back() = {0, 0, RangeForm::kEnd, false, as_typed};
    *used = 1;
    return true;
  }
  size_t dash = word.find('-');
  if (dash != std::string::npos) word[dash] = '/';
  std::optional<int32_t> first, second;
  RangeForm form;
  size_t slash = word.find('/');
  if (slash != std::string::npos) {
    form = RangeForm::kEnd;
    first = text_to_number(std::string_view(word).substr(0, slash));
    second = text_to_number(std::string_view(word).substr(slash + 1));
    if (!first || !second) {
      return refuse(message, line, texts::number_too_large(as_typed),
                    texts::number_too_large_line(as_typed));
    }
    *used = 1;
  } else {
    form = RangeForm::kCount;
    first = text_to_number(word);
    if (!first) {
      return refuse(message, line, texts::number_too_large(as_typed),
                    texts::number_too_large_line(as_typed));
    }
    const auto all_digits = [](std::string_view text) {
      return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (kind == RangeKind::kField &&
        (slot + 1 >= list.size() || !all_digits(list.words[slot + 1]))) {
      // "/FIELDS 5" with no count after it: field 5 alone.
      form = RangeForm::kEnd;
      second = first;
      *used = 1;
    } else if (slot + 1 < list.size()) {
      second = text_to_number(list.words[slot + 1]);
      if (!second) {
        return refuse(message, line, texts::number_too_large(list.words[slot + 1]),
                      texts::number_too_large_line(list.words[slot + 1]));
      }
      *used = 2;
    } else {
      second = 0;
      *used = 1;
    }
  }
  // "f-": to the last field.
  const bool to_last = kind == RangeKind::kField && form == RangeForm::kEnd &&
                       slash != std::string::npos && slash + 1 == word.size();
  ranges_of(kind, command_line).back() = {*first, *second, form, to_last};
  return true;
}

}  // namespace siftone
