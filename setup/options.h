// The option interpreter, and the whole of set-up built on it.
#pragma once

#include <string>
#include <vector>

#include "setup/args.h"
#include "setup/settings.h"

namespace siftone {

class Console;
class Keyboard;
struct OpenFiles;

struct InterpretResult {
  enum Kind {
    kDone,         // every slot examined
    kHelp,         // a help word: the help screens, nothing else
    kError,        // the message, then the help screens
    kSearchError,  // the screen cleared, the message, then the help screens
  } kind = kDone;
  std::string message;
};

// Walks through the 20 slots in order, filling the settings. Prints the
// Parm lines of /DEBUG to the console. Changes the list in place (a
// leading "-" becomes "/", and so does the first "-" of a range word).
InterpretResult interpret(ArgumentList& list, Settings& settings, Console& console);

// The whole set-up: the argument list from the option words and the
// command line, the interpreter, the closing steps of the expression, the
// file set-up and the range checks. Returns with both files open and the
// output committed; every other outcome ends the run (throws RunEnd).
void run_setup(const std::string& option_words, const std::vector<std::string>& args,
               Settings& settings, Console& console, Keyboard& keyboard, OpenFiles& files);

}  // namespace siftone
