// The checked plan of a run: made once from the command line as given by
// plan(), never changed after; each part of the run takes its own part of
// it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/message.h"
#include "group/key_rule.h"
#include "group/run_rules.h"
#include "search/expression.h"
#include "setup/command_line.h"
#include "text/line_rules.h"

namespace siftone {

// The files and what to do with an output that exists.
struct FilePlan {
  // Upper-cased for the echo lines, as typed for opening.
  std::string input_name, output_name;
  std::string input_path, output_path;
  bool input_is_stdin = false;    // see CommandLine
  bool output_is_stdout = false;  // see CommandLine
  // A silent run never asks: kAsk has become kRefuse.
  Disposition disposition = Disposition::kAsk;
};

// The console's settings.
struct ConsolePlan {
  bool silent = false;  // no console at all
  bool quiet = false;   // no progress before the closing counts; set by silent too
};

// The search: the finished expression (no item: every line passes).
struct SearchPlan {
  search::Expression expression;
  bool ignore_case = false;
  bool invert = false;

  bool filters() const { return !expression.items().empty(); }
};

struct RunPlan {
  FilePlan files;
  ConsolePlan console;
  // Both files' text; kFromData: the input's first line end decides (see
  // with_text_mode), and `without_line_end` is the mode of an input whose
  // first block holds none: DOS text for a person at the terminal who named
  // both files, Linux text in a pipeline or a script.
  TextMode text_mode = TextMode::kDos;
  TextMode without_line_end = TextMode::kLinux;
  // /TRIM: trailing blanks go in Linux text and NUL records too.
  bool trim_blanks = false;
  // No range switch gave the key: its default follows the text mode.
  bool key_by_mode = false;
  KeySpec key;
  // The /LINES ranges, checked; none: every record is selected.
  std::vector<Range> line_ranges;
  RunRules rules;
  SearchPlan search;
  int64_t header_lines = 0;  // copied as they stand before the records
  // The field ranges given by the header's names: which of key.ranges
  // (a stand-in until then) and the word as typed. The set-up reads the
  // header and names them (setup/field_names.h) before the output is
  // emptied.
  struct FieldName {
    size_t range;
    std::string word;
  };
  std::vector<FieldName> field_names;
  // /UNSORTED: a run is every kept line of one key, wherever it stands
  // (driver/unsorted_step.h).
  bool unsorted = false;
  // /THREADS=n: the parallel pass's workers, 1 for the one pass; 0: as many
  // as the processors make worth it.
  int64_t threads = 0;
  // /MEMORY=n: the bytes the unsorted grouping may hold (keys and waiting
  // lines, with the program's own buffers beside them) before it spills to
  // temporary files; 0: no limit.
  static constexpr int64_t kDefaultMemory = int64_t{256} << 20;
  int64_t memory = kDefaultMemory;

  // uniq's habits that did nothing here: -c typed without column ranges,
  // -i or --ignore-case without /IN (a warning after the run).
  bool dash_c_did_nothing = false;
  bool dash_i_did_nothing = false;

  bool has_line_ranges() const { return !line_ranges.empty(); }
  // Trailing blanks are removed before a line is tested, keyed and
  // written: always in DOS text, under /TRIM in the other modes.
  bool trims_blanks() const { return text_mode == TextMode::kDos || trim_blanks; }
};

// The plan of a run whose input decided its text mode (`mode` is not
// kFromData): the mode, and the default key that follows it.
RunPlan with_text_mode(RunPlan plan, TextMode mode);

// Why the command line cannot run: the message on the console, its line on
// standard error after "siftone: ", and whether the screen is cleared first.
struct Refusal {
  enum Of {
    kRunRules,  // run switches that cannot go together: before anything is shown
    kSearch,    // the search's closing checks: after the /DEBUG listing
    kRange,     // a range: after the names are echoed and the files set up
  };
  Of of = kRunRules;
  Message message;
  Message line;
  bool clear_screen = false;
};

// What plan() made: the plan, or the refusal; and what the console shows
// of the checks, in their places: the /DEBUG listing before the files
// are set up, the echo lines of the ranges after (those of the ranges
// checked before a refused one too).
struct Planned {
  RunPlan plan;  // complete when there is no refusal; its files in any case
  std::optional<Refusal> refusal;
  Message listing;
  std::vector<std::string> range_echo;
};

// Every check and every default: the run switches that cannot go
// together, the search's closing checks, the ranges (the key's source is
// the kind of the last range switch; the other kind is set aside, the
// column ranges are not checked under /C), the whole-line key of Linux text
// and NUL records without /COLUMNS, a silent run quiet and never asking, a
// run to standard output silent unless /-SILENT, a console that is no
// terminal quiet.
Planned plan(CommandLine command_line);

}  // namespace siftone
