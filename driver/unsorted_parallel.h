// /UNSORTED on every core: a regular input file cut into units that begin
// at line starts (text/unit_cutter.h), each unit's lines read, trimmed,
// searched and keyed by a worker; the keys are partitioned by their hash,
// each partition's key table taken by one worker at a time in unit order,
// so that every line's place among its key's lines is the one pass's; the
// units are then written in order by one thread. The output, the counts
// and every ending are the one pass's (driver/unsorted_step.h).
#pragma once

#include "driver/ending.h"
#include "driver/parallel_pass.h"

namespace siftone {

class Console;
class Keyboard;
struct OpenFiles;
struct RunPlan;

// True when an /UNSORTED run may take this pass: /THREADS=n is not 1, the
// input is a regular file named on the command line, the progress is not
// written record by record (driver/parallel_pass.h), and the file is of
// 1 MiB or more where the parallel pass of the grouped modes would take it,
// or of any size under /THREADS=n of 2 or more.
bool unsorted_parallel_applies(const RunPlan& plan, const Console& console,
                               const Keyboard& keyboard, const OpenFiles& files);

// The pass and its closing lines, as filter_records. With no `shape`, the
// units are of 256 KiB, smaller in a file under 1 MiB (several for each
// worker), and the workers as many as the processors make worth it.
RunEnd run_unsorted_parallel(const RunPlan& plan, Console& console, Keyboard& keyboard,
                             OpenFiles& files, const ParallelShape* shape = nullptr);

}  // namespace siftone
