// The run driver: start-up screen, set-up, the one pass over the input,
// the closing lines, and the one ending path of every run.
#pragma once

#include <string>
#include <vector>

namespace siftone {

inline constexpr std::string_view kTitleLine =
    "SIFTONE         Last revised 03/22/93      Press Esc to abort early";

// Runs SIFTONE with the option words of the options block and the
// command-line arguments; returns the exit status. Standard input is the
// keyboard and standard output the console.
int run_siftone(const std::string& option_words, const std::vector<std::string>& args);

}  // namespace siftone
