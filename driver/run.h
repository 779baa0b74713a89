// The run: start-up screen, set-up, the record loop, and the one ending
// path of every run.
#pragma once

#include <string>
#include <vector>

namespace siftone {

// Runs SIFTONE with the option words of the options block and the
// command-line arguments; returns the exit status. The keys come from
// standard input and the console goes to standard output, unless the data
// take one of them: then the terminal beside the data, or standard error.
int run_siftone(const std::string& option_words, const std::vector<std::string>& args);

}  // namespace siftone
