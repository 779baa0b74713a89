#include "setup/plan.h"

#include <utility>

#include "base/helpers.h"
#include "setup/run_checks.h"
#include "setup/texts.h"

namespace siftone {

namespace {

// The length of a key that takes the whole line.
constexpr int64_t kWholeLine = INT32_MAX;

// The default key of DOS text: columns 1 to 100.
constexpr Range kDefaultColumns{1, 100};

// A range check's refusal: the message and its line.
Refusal range_refusal(Message message, std::string_view line) {
  return Refusal{Refusal::kRange, std::move(message), texts::range_line(line)};
}

std::string echo_line(std::string_view title, int64_t first, std::string last) {
  return std::string(title) + format_field(first, 6) + std::string(texts::kRangeTo) + last;
}

// The field ranges: first field and last (to the last field for "f-").
std::optional<Refusal> check_fields(const std::vector<GivenRange>& given, std::vector<Range>* out,
                                    std::vector<std::string>* echo,
                                    std::vector<RunPlan::FieldName>* names) {
  for (const GivenRange& range : given) {
    if (!range.name.empty()) {
      names->push_back({out->size(), range.name});
      out->push_back({1, 1});
      echo->push_back(std::string(texts::kFieldEcho) + range.name);
      continue;
    }
    // An end of 2,147,483,647 reaches to the last field as "f-" does.
    const bool to_last =
        range.to_last || (range.form == RangeForm::kEnd && range.second == INT32_MAX);
    if (range.first < 1) return range_refusal(texts::kMissingField1, texts::kMissingField1Line);
    if (range.second == 0 && !to_last)
      return range_refusal(texts::kMissingField2, texts::kMissingField2Line);
    int64_t last = kLastField;
    if (!to_last) {
      const int64_t count =
          range.form == RangeForm::kEnd ? int64_t{range.second} - range.first + 1 : range.second;
      if (count < 0)
        return range_refusal(texts::kEndFieldBelowFirst, texts::kEndFieldBelowFirstLine);
      last = range.first + count - 1;
    }
    out->push_back({range.first, last});
    echo->push_back(echo_line(texts::kFieldEcho, range.first,
                              to_last ? std::string(texts::kToLastField) : format_field(last, 6)));
  }
  return std::nullopt;
}

// The column ranges, checked. Worked out in 64 bits: an end column far
// below the first must not wrap around into a valid range.
std::optional<Refusal> check_columns(const std::vector<GivenRange>& given, std::vector<Range>* out,
                                     std::vector<std::string>* echo) {
  for (const GivenRange& range : given) {
    if (range.first < 1) return range_refusal(texts::kMissingColumn1, texts::kMissingColumn1Line);
    if (range.second == 0) return range_refusal(texts::kMissingColumn2, texts::kMissingColumn2Line);
    const int64_t length =
        range.form == RangeForm::kEnd ? int64_t{range.second} - range.first + 1 : range.second;
    if (length < 0)
      return range_refusal(texts::kEndColumnBelowFirst, texts::kEndColumnBelowFirstLine);
    const Range checked{range.first, range.first + length - 1};
    out->push_back(checked);
    echo->push_back(echo_line(texts::kColumnEcho, checked.first, format_field(checked.last, 6)));
  }
  return std::nullopt;
}

// Under /C the column ranges are taken as given, unchecked: the second
// number is the length in either form. The first range switch without its
// range word keeps the default's length of 100.
std::vector<Range> columns_as_given(const std::vector<GivenRange>& given) {
  std::vector<Range> out;
  for (size_t i = 0; i < given.size(); ++i) {
    const GivenRange& range = given[i];
    const int64_t length =
        range.form == RangeForm::kNone ? (i == 0 ? kDefaultColumns.last : 0) : range.second;
    out.push_back({range.first, range.first + length - 1});
  }
  return out;
}

// The line ranges: a range with no first line is refused only when it is
// the first; a count becomes the last line.
std::optional<Refusal> check_lines(const std::vector<GivenRange>& given, std::vector<Range>* out,
                                   std::vector<std::string>* echo) {
  if (!given.empty() && given[0].first == 0)
    return range_refusal(texts::kMissingLine1, texts::kMissingLine1Line);
  for (const GivenRange& range : given) {
    if (range.first != 0 && range.second == 0)
      return range_refusal(texts::kMissingLine2, texts::kMissingLine2Line);
    const int64_t last =
        range.form == RangeForm::kCount ? int64_t{range.first} + range.second - 1 : range.second;
    if (last < range.first) {
      const std::string first_text = number_to_text(range.first), last_text = number_to_text(last);
      return Refusal{Refusal::kRange, texts::line_below_first(first_text, last_text),
                     texts::range_line(texts::line_below_first_line(first_text, last_text))};
    }
    out->push_back({range.first, last});
    echo->push_back(echo_line(texts::kLineEcho, range.first, format_field(last, 6)));
  }
  return std::nullopt;
}

}  // namespace

RunPlan with_text_mode(RunPlan plan, TextMode mode) {
  plan.text_mode = mode;
  if (plan.key_by_mode)
    plan.key.ranges = {mode == TextMode::kDos ? kDefaultColumns : Range{1, kWholeLine}};
  return plan;
}

Planned plan(CommandLine given) {
  Planned planned;
  RunPlan& run = planned.plan;
  // Data on standard output: silent, as a filter is, unless /SILENT or
  // /-SILENT said otherwise.
  if (given.output_is_stdout && !given.silent_given) given.silent = true;
  run.files = {given.input_name,     given.output_name,      given.input_path, given.output_path,
               given.input_is_stdin, given.output_is_stdout, given.disposition};
  // A silent run never asks: it refuses what it would have asked about.
  if (given.silent && run.files.disposition == Disposition::kAsk)
    run.files.disposition = Disposition::kRefuse;
  // A silent run shows no progress, as a quiet one; nor does a console
  // that is no terminal (a log file, a pipe) before the closing counts.
  run.console = {given.silent, given.quiet || given.silent || !given.console_is_terminal};
  run.text_mode = given.text_mode;
  run.without_line_end =
      given.console_is_terminal && !given.input_is_stdin && !given.output_is_stdout
          ? TextMode::kDos
          : TextMode::kLinux;
  run.trim_blanks = given.trim_blanks;
  run.header_lines = given.header_lines;
  run.unsorted = given.unsorted;
  run.threads = given.threads;
  if (given.memory >= 0) run.memory = given.memory;
  run.rules.mode = given.mode;
  run.rules.group_size = given.whole_run ? RunRules::kWholeRun : given.group_size;
  run.rules.min_run = given.min_run;
  run.rules.max_run = given.max_run;
  run.rules.count = given.count;
  run.rules.separator = given.run_separator;
  run.key.separator = given.separator;
  run.key.fold = given.fold_keys;
  run.search.ignore_case = given.ignore_case;
  run.search.invert = given.invert;

  // The run switches that cannot go together, or a run size out of range:
  // refused as the interpreter's own errors are, before the search is
  // finished.
  if (std::optional<Message> refusal = refuse_run_rules(run.rules)) {
    planned.refusal =
        Refusal{Refusal::kRunRules, *refusal, texts::run_switches_line(*refusal), false};
    return planned;
  }

  Message message;
  const bool finished =
      given.expression.finish(given.debug, given.ignore_case, &planned.listing, &message);
  run.search.expression = std::move(given.expression);
  run.dash_c_did_nothing = given.typed_dash_c && given.columns.empty() && given.fields.empty();
  run.dash_i_did_nothing = given.typed_dash_i && !run.search.filters();
  if (!finished) {
    planned.refusal = Refusal{Refusal::kSearch, message, texts::search_error_line(message), true};
    return planned;
  }

  // The key: the ranges of the last range switch's kind; without a column
  // range, columns 1 to 100 of DOS text, the whole line of Linux text and
  // NUL records, as uniq compares.
  std::optional<Refusal> refusal;
  if (given.key_from_fields) {
    run.key.source = KeySpec::Source::kFields;
    run.key.ranges.clear();
    refusal = check_fields(given.fields, &run.key.ranges, &planned.range_echo, &run.field_names);
    if (!refusal && !run.field_names.empty() && run.header_lines < 1)
      refusal = Refusal{Refusal::kRange, Message(texts::kFieldNamesNeedHeader),
                        texts::range_line(texts::kFieldNamesNeedHeaderLine)};
  } else if (given.columns.empty()) {
    // (Until the input decides a mode, the key is DOS text's.)
    run.key_by_mode = true;
    run.key.ranges = {given.text_mode == TextMode::kLinux || given.text_mode == TextMode::kNul
                          ? Range{1, kWholeLine}
                          : kDefaultColumns};
  } else if (given.columns_as_given) {
    run.key.ranges = columns_as_given(given.columns);
  } else {
    run.key.ranges.clear();
    refusal = check_columns(given.columns, &run.key.ranges, &planned.range_echo);
  }
  if (!refusal) refusal = check_lines(given.lines, &run.line_ranges, &planned.range_echo);
  planned.refusal = std::move(refusal);
  return planned;
}

}  // namespace siftone
