// The first look at the command line, taken before the console exists: the
// file names decide which streams the console and the keyboard use,
// --version and --help are answered before anything is shown, and /SILENT
// decides that nothing is shown at all.
#pragma once

#include <string>
#include <vector>

namespace siftone {

struct CommandLine;

// The names a filter may leave out: with no output named, the output is
// standard output; with no input named and a standard input that is no
// terminal, the input is standard input. Both become "-".
void default_streams(CommandLine& command_line, bool stdin_is_terminal);

// The words are interpreted into a scratch command line, nothing is
// shown.
struct FirstLook {
  bool version = false;     // --version, before anything that ends the run
  bool linux_help = false;  // --help or -h, before anything that ends the run
  // /SILENT, or the output is standard output without /-SILENT, unless the
  // words end in a help word (the help is shown).
  bool silent = false;
  bool input_is_stdin = false;    // see CommandLine
  bool output_is_stdout = false;  // see CommandLine
};
// `stdin_is_terminal`: standard input is a terminal (a name left out is
// then not standard input).
FirstLook look_at_command_line(const std::string& option_words,
                               const std::vector<std::string>& args, bool stdin_is_terminal);

}  // namespace siftone
