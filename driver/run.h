// The run driver: start-up screen, set-up, the one pass over the input,
// the closing lines, and the one ending path of every run.
#pragma once

#include <string>
#include <vector>

#include "driver/ending.h"

namespace siftone {

// Runs SIFTONE with the option words of the options block and the
// command-line arguments; returns the exit status. Standard input is the
// keyboard and standard output the console.
int run_siftone(const std::string& option_words, const std::vector<std::string>& args);

class Console;
class Keyboard;
struct OpenFiles;
struct Settings;

// The record loop and its closing lines, with both files open and the
// output committed: kFinished at the end of the input (both files closed),
// kEscape or kSignal when it stops early. A fatal error or an interrupted
// read of the input is thrown (FatalError, signals::Interrupted).
RunEnd filter_records(const Settings& settings, Console& console, Keyboard& keyboard,
                      OpenFiles& files);

}  // namespace siftone
