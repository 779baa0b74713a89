// The option interpreter: the walk through the 20 slots of the argument
// list that fills the settings from the switches, range words, file names
// and search words.
#pragma once

#include "setup/args.h"
#include "setup/settings.h"
#include "setup/switches.h"

namespace siftone {

class Console;

// Walks through the 20 slots in order, filling the settings. Prints the
// Parm lines of /DEBUG to the console. Changes the list in place (the
// leading "-" of an unquoted word other than "-" itself becomes "/", and so
// does the first "-" of a range word).
InterpretResult interpret(ArgumentList& list, Settings& settings, Console& console);

}  // namespace siftone
