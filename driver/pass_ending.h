// What both passes over the records share: the lines before the first
// record, and every way a pass ends, with its closing lines.
#pragma once

#include <cstdint>
#include <exception>

#include "driver/ending.h"
#include "driver/progress.h"
#include "text/line_reader.h"

namespace siftone {

class Console;
struct OpenFiles;
struct RunPlan;

// "Writing out" with the selection mode, and the Begin line.
void show_pass_start(const RunPlan& plan, Console& console);

// An interrupted read or a fatal error that leaves a pass: the refreshes
// not yet shown come first.
class ProgressOnUnwind {
 public:
  explicit ProgressOnUnwind(Progress& progress) : progress_(progress) {}
  ~ProgressOnUnwind() {
    if (std::uncaught_exceptions() > 0) progress_.finish();
  }
  ProgressOnUnwind(const ProgressOnUnwind&) = delete;
  ProgressOnUnwind& operator=(const ProgressOnUnwind&) = delete;

 private:
  Progress& progress_;
};

// Esc stopped the pass: the writes in flight settled, the Escape and Done
// lines (beside the data on the terminal, after the output is closed).
RunEnd escape_ending(Console& console, OpenFiles& files, Progress& progress);

// A terminating signal stopped the pass.
RunEnd signal_ending(OpenFiles& files, Progress& progress, int signal_number);

// What the end of a pass counted.
struct PassCounts {
  int64_t records = 0;
  int64_t dups = 0;
  int64_t written = 0;
};

// The end of the input: where a Ctrl-Z ended DOS text before the input's
// end (a regular file is not read past the mark, but its size tells what
// follows; other input tells only what came with the mark's block), both
// files closed, the last counts and the Done line.
RunEnd finished_ending(Console& console, OpenFiles& files, Progress& progress, PassCounts counts,
                       LineReader::EndMark mark, bool one_record_with_line_feeds);

}  // namespace siftone
