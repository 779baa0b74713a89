// The whole set-up: from the option words and the command line to the
// settings and both files open, or the outcome that says why the run
// cannot go on.
#pragma once

#include <string>
#include <vector>

#include "setup/outcome.h"
#include "setup/settings.h"

namespace siftone {

class Console;
class Keyboard;
struct OpenFiles;

// The argument list from the option words and the command line, the
// interpreter, the closing steps of the expression, the file set-up and
// the range checks. `settings` comes with the streams the first look found.
// kReady: both files open and the output committed. Every other outcome
// says why the run cannot go on; the driver shows the message and the help
// and ends the run. A fatal error (a file that cannot be opened or
// created, memory running out) is not an outcome: it unwinds as FatalError
// (or std::bad_alloc), as does a signal during a wait of the files
// (signals::Interrupted).
// The text mode of the run, given or decided by the input: Linux text and
// NUL records without /COLUMNS key on the whole line, as uniq compares
// (DOS text keeps columns 1 to 100).
void apply_text_mode(Settings& settings, TextMode mode);

SetupOutcome run_setup(const std::string& option_words, const std::vector<std::string>& args,
                       Settings& settings, Console& console, Keyboard& keyboard, OpenFiles& files);

}  // namespace siftone
