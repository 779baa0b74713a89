#include "setup/ranges.h"

#include "base/helpers.h"
#include "platform/console.h"
#include "setup/texts.h"

namespace siftone {

void open_range(RangeKind kind, Settings& settings) {
  if (kind == RangeKind::kField) {
    settings.fields.push_back({});
    settings.key_from_fields = true;
  } else if (kind == RangeKind::kColumn) {
    settings.key_from_fields = false;
    ++settings.column_count;
    if (settings.columns.size() < settings.column_count) settings.columns.emplace_back();
    settings.columns[settings.column_count - 1].first = 0;
  } else {
    ++settings.line_count;
    if (settings.lines.size() < settings.line_count) settings.lines.emplace_back();
    settings.lines[settings.line_count - 1].first = 0;
  }
}

namespace {

// A refusal: the message and, when asked for, its line.
bool refuse(Message* message, Message* line, Message message_text, Message line_text) {
  *message = std::move(message_text);
  if (line != nullptr) *line = std::move(line_text);
  return false;
}

}  // namespace

bool read_range_word(ArgumentList& list, size_t slot, RangeKind kind, Settings& settings,
                     size_t* used, Message* message, Message* line) {
  std::string& word = list.words[slot];
  const std::string as_typed = word;  // a refusal names the word the user typed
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
  if (kind == RangeKind::kField) {
    // "f-": to the last field.
    if (form == RangeForm::kEnd && slash != std::string::npos && slash + 1 == word.size())
      second = Settings::kToLastField;
    settings.fields.back() = {*first, *second, form};
  } else if (kind == RangeKind::kColumn) {
    ColumnRange& range = settings.columns[settings.column_count - 1];
    range = {*first, *second, form};
  } else {
    LineRange& range = settings.lines[settings.line_count - 1];
    range = {*first, *second, form};
  }
  return true;
}

namespace {

// The field ranges checked as the column ranges are, into their checked
// form (first field, count of fields; `f-` keeps the count kToLastField).
bool check_fields(Settings& settings, Console& console, Message* message, Message* line) {
  for (ColumnRange& range : settings.fields) {
    if (range.first < 1)
      return refuse(message, line, texts::kMissingField1,
                    texts::range_line(texts::kMissingField1Line));
    if (range.length == 0)
      return refuse(message, line, texts::kMissingField2,
                    texts::range_line(texts::kMissingField2Line));
    const bool to_last = range.form == RangeForm::kEnd && range.length == Settings::kToLastField;
    int64_t count = range.length;
    if (range.form == RangeForm::kEnd && !to_last) count = count - range.first + 1;
    if (count < 0)
      return refuse(message, line, texts::kEndFieldBelowFirst,
                    texts::range_line(texts::kEndFieldBelowFirstLine));
    range = {range.first, static_cast<int32_t>(count), RangeForm::kCount};
    console.line(std::string(texts::kFieldEcho) + format_field(range.first, 6) +
                 std::string(texts::kRangeTo) +
                 (to_last ? std::string(texts::kToLastField)
                          : format_field(int64_t{range.first} + count - 1, 6)));
  }
  return true;
}

}  // namespace

bool check_ranges(Settings& settings, Console& console, Message* message, Message* line) {
  if (settings.key_from_fields) {
    if (!check_fields(settings, console, message, line)) return false;
  } else {
    settings.fields.clear();  // set aside
  }
  if (!settings.key_from_fields && !settings.columns_as_given) {
    for (size_t i = 0; i < settings.column_count; ++i) {
      ColumnRange& range = settings.columns[i];
      if (range.first < 1) {
        return refuse(message, line, texts::kMissingColumn1,
                      texts::range_line(texts::kMissingColumn1Line));
      }
      if (range.length == 0) {
        return refuse(message, line, texts::kMissingColumn2,
                      texts::range_line(texts::kMissingColumn2Line));
      }
      // Worked out in 64 bits: an end column far below the first must not
      // wrap around into a valid length.
      int64_t length = range.length;
      if (range.form == RangeForm::kEnd) length = length - range.first + 1;
      if (length < 0) {
        return refuse(message, line, texts::kEndColumnBelowFirst,
                      texts::range_line(texts::kEndColumnBelowFirstLine));
      }
      range.length = static_cast<int32_t>(length);
      console.line(std::string(texts::kColumnEcho) + format_field(range.first, 6) +
                   std::string(texts::kRangeTo) +
                   format_field(int64_t{range.first} + range.length - 1, 6));
    }
  }
  if (settings.lines[0].first == 0) {
    return refuse(message, line, texts::kMissingLine1, texts::range_line(texts::kMissingLine1Line));
  }
  for (size_t i = 0; i < settings.line_count; ++i) {
    LineRange& range = settings.lines[i];
    if (range.first != 0 && range.last == 0) {
      return refuse(message, line, texts::kMissingLine2,
                    texts::range_line(texts::kMissingLine2Line));
    }
    if (range.form == RangeForm::kCount) {
      range.last = range.first + range.last - 1;
      range.form = RangeForm::kEnd;
    }
    if (range.last < range.first) {
      const std::string first = number_to_text(range.first), last = number_to_text(range.last);
      return refuse(message, line, texts::line_below_first(first, last),
                    texts::range_line(texts::line_below_first_line(first, last)));
    }
    console.line(std::string(texts::kLineEcho) + format_field(range.first, 6) +
                 std::string(texts::kRangeTo) + format_field(range.last, 6));
  }
  return true;
}

}  // namespace siftone
