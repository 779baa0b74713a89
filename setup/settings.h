// The run settings: filled once by set-up, read by the rest of the run
// through a const reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/expression.h"
#include "text/line_rules.h"

namespace siftone {

enum class SelectionMode { kUnique, kDuplicates };

// What to do with an output file that already exists.
enum class Disposition { kAsk, kOverwrite, kAppend, kRefuse };

enum class RangeForm { kNone, kEnd, kCount };

// A column range: columns count from 1; `length` holds the end column
// while the range is in the end form, until the checks turn it into a
// length.
struct ColumnRange {
  int32_t first = 0;
  int32_t length = 0;
  RangeForm form = RangeForm::kNone;
};

// A line range: `last` holds the count while the range is in the count
// form, until the checks work out the last line.
struct LineRange {
  int64_t first = 0;
  int64_t last = 0;
  RangeForm form = RangeForm::kNone;
};

struct Settings {
  SelectionMode mode = SelectionMode::kUnique;
  int32_t group_size = 1;
  bool quiet = false;
  // /SILENT: no console at all, only the standard-error line of a failure;
  // never asks. `silent_given`: /SILENT or /-SILENT was given (a run that
  // writes its data to standard output is silent unless /-SILENT asks for
  // the console).
  bool silent = false;
  bool silent_given = false;
  bool invert = false;
  bool ignore_case = false;
  bool debug = false;
  bool columns_as_given = false;
  // Both files' text: DOS text (/-LF), Linux text (/LF) or NUL-ended
  // records (/NUL); the last of them given wins. With none given
  // (`text_mode_given` false) the input's first line end decides.
  TextMode text_mode = TextMode::kDos;
  bool text_mode_given = false;
  // /TRIM: trailing blanks are removed from Linux text and NUL records too
  // (DOS text always removes them); /-TRIM: lines as they stand there.
  bool trim_blanks = false;
  Disposition disposition = Disposition::kAsk;
  // File names: upper-cased for the echo lines, as typed for opening
  // (Linux names are case-sensitive).
  std::string input_name, output_name;
  std::string input_path, output_path;
  // The input is standard input, the output standard output: named "-", or
  // naming the same file as the stream (/dev/stdin, /proc/self/fd/1). The
  // driver sets them before set-up, from its first look at the command
  // line, since they decide the console's stream and the keyboard.
  bool input_is_stdin = false;
  bool output_is_stdout = false;
  // The ranges given, as many as the command line holds. Column range 1
  // holds the default key, columns 1 to 100, until the first /COLUMNS word
  // replaces it (under /LF the set-up makes it the whole line); line range 1
  // holds lines 1 to 9999999. Each list has at least `count` ranges, and
  // always the first.
  size_t column_count = 0;
  std::vector<ColumnRange> columns;
  size_t line_count = 0;
  std::vector<LineRange> lines;
  search::Expression expression;

  // The run filter (driver/run_filter.h) and its keys (driver/key_fields.h).
  // /ALL: every line of a run is in the group; it and /GROUP=n set
  // group_size, the last given wins.
  static constexpr int32_t kWholeRun = -1;
  bool count = false;           // /COUNT: the run's size before each line
  int64_t min_run = 1;          // /MIN=k: runs of fewer lines write nothing
  int64_t max_run = INT64_MAX;  // /MAX=k: runs of more lines write nothing
  bool fold_keys = false;       // /FOLD: keys compare with ASCII letters folded
  // /FIELDS: ranges counted in fields, in the checked form (first field,
  // count of fields); `f-` has the count kToLastField. Empty: the key is
  // cut from the column ranges.
  static constexpr int32_t kToLastField = INT32_MAX;
  // While the switches are read, the ranges as given (`f-` in the end form
  // with the end kToLastField); the key source is the kind of the last
  // range switch (key_from_fields), the ranges of the other kind are set
  // aside by the range checks.
  std::vector<ColumnRange> fields;
  bool key_from_fields = false;
  char field_separator = '\t';  // /SEP=c: the byte between fields
  bool blank_fields = false;    // /SEP=BLANK: fields are runs of non-blanks
  // /HEADER=n: the first n lines are copied as they stand, not records.
  int64_t header_lines = 0;
  // uniq's habits: -c was typed (/C, not uniq's count), -i or
  // --ignore-case (/I, the search's letter case, not uniq's folding).
  bool typed_dash_c = false;
  bool typed_dash_i = false;

  // Trailing blanks are removed before a line is tested, keyed and
  // written: always in DOS text, under /TRIM in the other modes.
  bool trims_blanks() const { return text_mode == TextMode::kDos || trim_blanks; }

  Settings() {
    columns.push_back({1, 100, RangeForm::kEnd});
    lines.push_back({1, 9999999, RangeForm::kEnd});
  }
};

}  // namespace siftone
