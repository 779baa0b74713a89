// The passes of the uniq front door over the opened files: the one pass
// (any input) and the parallel pass (a regular file of some size), which
// write the same bytes.
#pragma once

#include "uniq/command_line.h"

namespace siftone {
class InputFile;
class OutputFile;
}  // namespace siftone

namespace siftone::uniq {

// The one pass: every line read in order. A failed read or write throws
// FatalError; a terminating signal during a wait, signals::Interrupted.
void one_pass(const UniqCommand& command, int input_fd, OutputFile& output);

// True when `input` is a regular file large enough, and processors are at
// hand, for the parallel pass.
bool parallel_pass_applies(const InputFile& input);

// The parallel pass: units of the file read and decided by workers, the
// seams between them settled in order by this thread, the only writer.
// Throws as one_pass does.
void parallel_pass(const UniqCommand& command, int input_fd, OutputFile& output);

}  // namespace siftone::uniq
