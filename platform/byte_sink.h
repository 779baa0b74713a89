// Byte sinks: where the output's buffers go. A regular file takes every
// write at once; a pipe, a FIFO or a device of our own is written without
// blocking and waited for when full; the shared standard output, whose
// file status flags stay as they are, is polled before each write. A pipe
// or FIFO is given whole lines at a time (lines up to the atomic size of a
// pipe write), so that what its reader gets ends with a whole line.
#pragma once

#include <cstddef>
#include <memory>

namespace siftone {

// What a write did: `size` bytes written, all of them unless a terminating
// signal ended a wait for the output (or `error`, the errno of the write
// that failed, is set).
struct BytesWritten {
  size_t size = 0;
  int error = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes until all is written, a write fails, or a terminating signal
  // ends a wait for the output; after a signal, what the output takes at
  // once is still written.
  virtual BytesWritten write(const char* data, size_t size) = 0;
};

// A regular file (or anything else whose writes never wait).
class FileSink final : public ByteSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  BytesWritten write(const char* data, size_t size) override;

 private:
  int fd_;
};

// A non-blocking descriptor that may be full: a pipe or a FIFO (whole
// lines at a time) or a device.
class WaitingSink final : public ByteSink {
 public:
  WaitingSink(int fd, bool whole_lines) : fd_(fd), whole_lines_(whole_lines) {}
  BytesWritten write(const char* data, size_t size) override;

 private:
  int fd_;
  bool whole_lines_;
};

// A shared blocking descriptor that is no regular file (standard output):
// polled before each write of whole lines, so that a write never blocks
// and a terminating signal ends the wait.
class PolledSink final : public ByteSink {
 public:
  explicit PolledSink(int fd) : fd_(fd) {}
  BytesWritten write(const char* data, size_t size) override;

 private:
  int fd_;
};

}  // namespace siftone
