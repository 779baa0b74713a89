// The record loop: the one pass over the input, from the header lines to
// the closing lines, with the keys, the signals and the progress line.
#pragma once

#include "driver/ending.h"

namespace siftone {

class Console;
class Keyboard;
struct OpenFiles;
struct RunPlan;

// The record loop and its closing lines, with both files open and the
// output committed: kFinished at the end of the input (both files closed),
// kEscape or kSignal when it stops early. A fatal error or an interrupted
// read of the input is thrown (FatalError, signals::Interrupted).
RunEnd filter_records(const RunPlan& plan, Console& console, Keyboard& keyboard, OpenFiles& files);

}  // namespace siftone
