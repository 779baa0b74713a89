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

// The command line read: the interpreter's answer, and the Parm lines of
// /DEBUG, which the console shows after its title.
struct CommandLine {
  InterpretResult result;
  std::string parm_lines;
};

// The first step of set-up, taken before the console is chosen (it depends
// on the file names): the argument list from the option words and the
// command line, interpreted into `settings`, and whether the input and the
// output are the standard streams.
CommandLine read_command_line(const std::string& option_words, const std::vector<std::string>& args,
                              Settings& settings);

// The rest of set-up: the closing steps of the expression, the file set-up
// and the range checks. kReady: both files open and the output committed.
// Every other outcome says why the run cannot go on; the driver shows the
// message and the help and ends the run.
SetupOutcome run_setup(const CommandLine& command_line, Settings& settings, Console& console,
                       Keyboard& keyboard, OpenFiles& files);

}  // namespace siftone
