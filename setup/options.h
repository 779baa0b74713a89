// The option interpreter, and the whole of set-up built on it.
#pragma once

#include <string>
#include <vector>

#include "setup/args.h"
#include "setup/outcome.h"
#include "setup/settings.h"
#include "setup/switches.h"

namespace siftone {

class Console;
class Keyboard;
struct OpenFiles;

// Walks through the 20 slots in order, filling the settings. Prints the
// Parm lines of /DEBUG to the console. Changes the list in place (the
// leading "-" of an unquoted word other than "-" itself becomes "/", and so
// does the first "-" of a range word).
InterpretResult interpret(ArgumentList& list, Settings& settings, Console& console);

// A first look at the command line, taken before the console exists (the
// file names decide which streams it and the keyboard use): the words are
// interpreted into a scratch copy of the settings, nothing is shown.
struct FirstLook {
  bool version = false;           // --version, before anything that ends the run
  bool input_is_stdin = false;    // see Settings
  bool output_is_stdout = false;  // see Settings
};
FirstLook look_at_command_line(const std::string& option_words,
                               const std::vector<std::string>& args);

// The whole set-up: the argument list from the option words and the
// command line, the interpreter, the closing steps of the expression, the
// file set-up and the range checks. `settings` comes with the streams the
// first look found. kReady: both files open and the output committed.
// Every other outcome says why the run cannot go on; the driver shows the
// message and the help and ends the run.
SetupOutcome run_setup(const std::string& option_words, const std::vector<std::string>& args,
                       Settings& settings, Console& console, Keyboard& keyboard, OpenFiles& files);

}  // namespace siftone
