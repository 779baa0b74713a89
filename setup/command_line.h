// The command line as given: what the words of the options block and of
// the command line set, read by the interpreter and nothing re-encoded.
// The checked plan of the run (setup/plan.h) is made from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "group/key_rule.h"
#include "group/run_rules.h"
#include "search/expression.h"
#include "text/line_rules.h"

namespace siftone {

// What to do with an output file that already exists.
enum class Disposition { kAsk, kOverwrite, kAppend, kRefuse };

// A range as its words gave it: "a-b" or "a/b" (kEnd: `second` is the
// last), "a b" (kCount: `second` is the count), or a range switch whose
// range word never came (kNone: both numbers 0). A field range "f-" is
// kEnd with `to_last`.
enum class RangeForm { kNone, kEnd, kCount };
struct GivenRange {
  int32_t first = 0;
  int32_t second = 0;
  RangeForm form = RangeForm::kNone;
  bool to_last = false;
  // A field range by the header's names ("email", "last-first"), as typed;
  // empty for numbers. The plan leaves it to the header (setup/field_names.h).
  std::string name = {};
};

struct CommandLine {
  SelectionMode mode = SelectionMode::kUnique;
  int32_t group_size = 1;  // /GROUP=n
  bool whole_run = false;  // /ALL; /GROUP=n given after it ends it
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
  bool columns_as_given = false;  // /C: the column ranges are not checked
  // Both files' text: DOS text (/-LF), Linux text (/LF) or NUL-ended
  // records (/NUL); the last of them given wins. With none given
  // (kFromData) the input's first line end decides.
  TextMode text_mode = TextMode::kFromData;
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
  // The console is shown on a terminal (the set-up sets it): a console
  // that is no terminal shows no progress before the closing counts.
  bool console_is_terminal = true;
  // The ranges in the order given, each switch's own. The key comes from
  // the kind of the last column or field range switch (`key_from_fields`).
  std::vector<GivenRange> columns, fields, lines;
  bool key_from_fields = false;
  // The search words taken so far; the plan finishes the expression.
  search::Expression expression;

  bool count = false;           // /COUNT
  int64_t min_run = 1;          // /MIN=k
  int64_t max_run = INT64_MAX;  // /MAX=k
  // --all-repeated=prepend|separate: the empty lines between runs.
  RunRules::Separator run_separator = RunRules::Separator::kNone;
  bool fold_keys = false;    // /FOLD
  FieldSeparator separator;  // /SEP=c, --csv, --csv-separator=c
  int64_t header_lines = 0;  // /HEADER=n
  bool unsorted = false;     // /UNSORTED
  // /THREADS=n: the workers of the parallel pass, 1 for the one pass; 0:
  // as many as the processors make worth it.
  int64_t threads = 0;
  // /MEMORY=n: the bytes /UNSORTED may hold before it spills to temporary
  // files, 0 for no limit; -1: the default.
  int64_t memory = -1;
  // uniq's habits: -c was typed (/C, not uniq's count), -i or
  // --ignore-case (/I, the search's letter case, not uniq's folding).
  bool typed_dash_c = false;
  bool typed_dash_i = false;
};

}  // namespace siftone
