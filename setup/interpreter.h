// The option interpreter: the walk through the words of the argument
// list that fills the command line as given from the switches, range words, file names
// and search words.
#pragma once

#include "setup/args.h"
#include "setup/command_line.h"
#include "setup/switches.h"

namespace siftone {

class Console;

// Walks through every word in order, filling the command line. Prints the
// Parm lines of /DEBUG to the console. Changes the list in place (the
// leading "-" of an unquoted word other than "-" itself becomes "/", and so
// does the first "-" of a range word; the value of "--columns=1-5" and the
// like becomes the word after it). A word that begins with "--" is a long
// option (never the DOS negation, which is "/-X"); "--" alone ends the
// switches: the words after it are file names or expression words.
InterpretResult interpret(ArgumentList& list, CommandLine& command_line, Console& console);

}  // namespace siftone
