// The first look at the command line, taken before the console exists: the
// file names decide which streams the console and the keyboard use, and
// --version is answered before anything is shown.
#pragma once

#include <string>
#include <vector>

namespace siftone {

// The words are interpreted into a scratch copy of the settings, nothing is
// shown.
struct FirstLook {
  bool version = false;           // --version, before anything that ends the run
  bool input_is_stdin = false;    // see Settings
  bool output_is_stdout = false;  // see Settings
};
FirstLook look_at_command_line(const std::string& option_words,
                               const std::vector<std::string>& args);

}  // namespace siftone
