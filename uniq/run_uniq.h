// The uniq front door: `siftone uniq [OPTION]... [INPUT [OUTPUT]]` read as
// GNU uniq's command line and run as a filter on SIFTONE's engine, with
// GNU uniq's output, messages and statuses. No console, no keys, no
// options block.
#pragma once

#include <string>
#include <vector>

namespace siftone::uniq {

// Runs the words after `uniq`; returns the exit status. A terminating
// signal ends the process by that signal, as it ends GNU uniq.
int run_uniq(const std::vector<std::string>& words);

}  // namespace siftone::uniq
