// The standard streams as the files of a run: "-" and the other names of
// standard input and output, the outputs that hold nothing to overwrite,
// and where the keys come from while standard input carries the data.
#pragma once

#include <string>

namespace siftone {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// True when descriptor `fd` is a terminal.
bool is_terminal(int fd);

// Standard output and standard error, where they are closed, keep their
// descriptors, closed to every read and write as before (EBADF), so that a
// file opened next never takes one of them.
void hold_closed_output_streams();

// True when `path` names the stream on descriptor `fd`: it is "-", or it
// names the same file as the descriptor (same device and inode), as
// /dev/stdin, /proc/self/fd/1 or the file the shell redirected to do.
// Never opens `path` (a FIFO would wait).
bool names_standard_stream(const std::string& path, int fd);

// Asks the pipe or FIFO on `fd` to hold up to 1 MiB, so that its writer
// and its reader take turns less often; where the system refuses, it keeps
// its size.
void ask_pipe_size(int fd);

// True when `path` is a FIFO, a character device (a terminal, /dev/null)
// or a socket: writing to it overwrites nothing.
bool holds_nothing_to_overwrite(const std::string& path);

// Descriptors `a` and `b` are both terminals, and the same one: both the
// controlling terminal (by any name, /dev/tty too), or the same device, as
// standard output and standard error are unless one is redirected.
bool same_terminal(int a, int b);

// Descriptors `a` and `b` write to one place: the same terminal, or the
// same file, pipe or device (same device and inode), as after 2>&1.
bool same_stream(int a, int b);

// The keys while standard input carries the data: the controlling terminal,
// opened anew and non-blocking, when there is one, standard input is not
// that terminal (its lines are the data) and the console (on `console_fd`)
// is shown on it: a person who sees the console can type there. Otherwise
// there are none (the console is redirected, as with 2>/dev/null, and
// another program of the pipeline, such as a pager, may be reading the
// terminal): the descriptor is /dev/null, at whose end every wait ends as
// at the end of redirected input. A `console_fd` of -1: the console is
// shown nowhere (a silent run). Closed with the object.
class KeysBesideData {
 public:
  explicit KeysBesideData(int console_fd);
  ~KeysBesideData();
  KeysBesideData(const KeysBesideData&) = delete;
  KeysBesideData& operator=(const KeysBesideData&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace siftone
