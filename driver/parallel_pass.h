// The parallel record pass: a regular input file cut into units that
// begin at line starts (text/unit_cutter.h), each unit's lines trimmed,
// searched and keyed by a worker, and the units settled in order by one
// thread, which makes the grouping's decisions at the seams exactly as the
// one pass (driver/record_loop.h) makes them, and is the only writer.
#pragma once

#include <cstddef>

#include "driver/ending.h"

namespace siftone {

class Console;
class Keyboard;
struct OpenFiles;
struct RunPlan;

// How the pass is cut and staffed.
struct ParallelShape {
  // Bytes of a unit, before it is cut at a line start; 0: from the
  // workers (fewer workers, larger units: fewer hand-overs, the same memory).
  size_t unit_size = 0;
  size_t window = 4096;  // bytes looked at for a cut, at first
  int workers = 0;       // 0: from the processors this process may use
};

// True when the run may take the parallel pass and gives the same output,
// counts and screen there: /THREADS=n is not 1, the input is a regular
// file named on the command line, of 1 MiB or more, or a pipe or FIFO, the
// progress line is not written record by record (the run is quiet or the
// console a terminal); and it gains there: /THREADS=n asks for two workers
// or more, or at least four processors may be used, or, for a file, two or
// three and the input's first lines are short.
bool parallel_pass_applies(const RunPlan& plan, const Console& console, const Keyboard& keyboard,
                           const OpenFiles& files);

// The progress of `plan` on `console` is the same when it is brought up to
// date once a unit as once a record: the run is quiet, or the progress row
// is on a terminal, above its bottom rows.
bool progress_allows_units(const RunPlan& plan, const Console& console);

// The record pass and its closing lines, as filter_records: kFinished at
// the end of the input (both files closed), kEscape or kSignal when it
// stops early, with the output holding the lines one pass would have
// written up to a record end. A fatal error or a failed read is thrown.
RunEnd run_parallel_pass(const RunPlan& plan, Console& console, Keyboard& keyboard,
                         OpenFiles& files, const ParallelShape& shape = {});

}  // namespace siftone
