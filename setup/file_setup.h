// The file set-up: the echo of both names, the input file opened as file 1,
// the output file settled (overwrite, append, refuse, or ask) and opened as
// file 2.
#pragma once

#include <string_view>

#include "platform/input_file.h"
#include "setup/outcome.h"
#include "setup/plan.h"
#include "text/line_writer.h"

namespace siftone {

class Console;
class Keyboard;

// The output's channel is opened here; its lines are written through
// `output`, which the channel outlives.
struct OpenFiles {
  InputFile input;
  OutputChannel output_channel;
  OutputFile output{output_channel};
};

// Echoes both names, opens the input, settles the output (asking when it
// exists and no switch decided) and opens it. kReady: both files open, the
// output not yet emptied (see OutputChannel::commit). Failures to open or
// create are thrown as FatalError.
SetupOutcome set_up_files(const FilePlan& plan, TextMode text, Console& console, Keyboard& keyboard,
                          OpenFiles& files);

}  // namespace siftone
