// Whether a name opens the pipe or FIFO that standard output writes to: an
// input read from there would wait for the program's own console or data.
#pragma once

#include <string>

namespace siftone {

// True when `path` (not "-") names a pipe or FIFO and standard output is
// open on that very one (same device and inode), as /dev/stdout or
// /proc/self/fd/1 in `siftone /dev/stdout out.txt | cat`. A terminal or a
// regular file is never one. Never opens `path` (a FIFO would wait).
bool names_standard_output_pipe(const std::string& path);

}  // namespace siftone
