// The run: start-up screen, set-up, the record loop, and the one ending
// path of every run.
#pragma once

#include <string>
#include <vector>

namespace siftone {

// Runs SIFTONE with the option words of the options block and the
// command-line arguments; returns the exit status. Standard input is the
// keyboard and standard output the console.
int run_siftone(const std::string& option_words, const std::vector<std::string>& args);

}  // namespace siftone
