// Opening the output: file 2 opened by name or taken on a descriptor
// (standard output), with the byte sink its kind calls for; emptied only
// once set-up has passed; the end of an appended file read and cut; the
// close checked. Failures throw FatalError with the cause in words.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/byte_sink.h"

namespace siftone {

struct OpenedOutput {
  int fd = -1;
  bool named_regular = false;    // a regular file opened by name: emptied or cut
  bool regular = false;          // a regular file: no write waits on a reader
  bool readable = false;         // opened for reading too: its end can be read
  bool standard_output = false;  // the shared standard output (never cut)
  bool pipe = false;             // a pipe or FIFO: its writes are given whole records
  off_t size_at_open = 0;
  std::unique_ptr<ByteSink> sink;
};

// Opens (creating it when absent) without changing its content, for
// appending or not. A FIFO is opened for writing only: the open waits for
// a reader, and a terminating signal ends that wait
// (signals::Interrupted). `end_is_read`: the end of a file that is
// appended to will be read; when that cannot be (the file opens for
// writing only and is not empty), the open is refused: "Permission
// denied". On failure nothing stays open.
OpenedOutput open_output(const std::string& path, bool append, bool end_is_read);

// Writes to `fd` (standard output) where it stands: it is never emptied,
// never repositioned and never cut. Shared with other processes, its file
// status flags stay as they are.
OpenedOutput output_on_descriptor(int fd);

// Empties a regular file opened by name (set-up has passed).
void empty_output(const OpenedOutput& output);

// The last bytes of an appended file, at most `most`, while it still ends
// where it ended at the open; none when another writer has changed its
// size since (what they added stays whole, end-of-file marks included).
// "Permission denied" when a file that is not empty cannot be read.
struct OutputEnd {
  static constexpr size_t kMost = 128;
  off_t from = 0;
  size_t size = 0;
  off_t file_size = 0;  // the file's size at the look
  char bytes[kMost];
};
OutputEnd read_output_end(const OpenedOutput& output, size_t most);

// Cuts the file to `size` bytes when it is still `size_seen` bytes long,
// looked at again right before the cut; a file that has changed since is
// left as it is. The caller holds the exclusive lock (FileLock) from its
// first look at the size to this cut, so that no other run of this
// program adds a line in between; a writer that takes no lock may still
// add one between the last look and the cut (a window of one system call),
// and that line is then lost.
void cut_output(const OpenedOutput& output, off_t size_seen, off_t size);

// The file's size now (where the next byte of an appended file goes).
off_t output_size(const OpenedOutput& output);

// After a failed write: cuts the file back to `whole` bytes (the end of
// its last whole line) when it is `size` bytes long, as this run's writes
// left it; a file that another writer has added to is left as it is. The
// look and the cut hold the file's exclusive lock (as cut_output's caller
// does). A failure of the cut itself is not reported (the write's comes
// first).
void cut_torn_end(const OpenedOutput& output, off_t size, off_t whole);

// Closes the descriptor; a failed close throws FatalError.
void close_output(OpenedOutput& output);
// Closes it without a look at the result (after a failure).
void drop_output(OpenedOutput& output);

}  // namespace siftone
