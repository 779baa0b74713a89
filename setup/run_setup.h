// The whole set-up: from the option words and the command line to the
// settings and both files open, or the outcome that says why the run
// cannot go on.
#pragma once

#include <string>
#include <vector>

#include "setup/first_look.h"
#include "setup/outcome.h"
#include "setup/plan.h"

namespace siftone {

class Console;
class Keyboard;
struct OpenFiles;

// The argument list from the option words and the command line, the
// interpreter (with the streams the first look found), the plan, the file
// set-up, and the plan's echo lines and refusal of a range. *run_plan is set
// once, before the files are set up (a fatal error there names them).
// kReady: both files open and the output committed. Every other outcome
// says why the run cannot go on; the driver shows the message and the help
// and ends the run. A fatal error (a file that cannot be opened or
// created, memory running out) is not an outcome: it unwinds as FatalError
// (or std::bad_alloc), as does a signal during a wait of the files
// (signals::Interrupted).
SetupOutcome run_setup(const std::string& option_words, const std::vector<std::string>& args,
                       const FirstLook& look, RunPlan* run_plan, Console& console,
                       Keyboard& keyboard, OpenFiles& files);

}  // namespace siftone
