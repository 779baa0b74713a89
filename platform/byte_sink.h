// Byte sinks: where the output's buffers go. A regular file takes every
// write at once; a pipe, a FIFO or a device of our own is written without
// blocking and waited for when full; the shared standard output, whose
// file status flags stay as they are, is polled before each write. The
// sinks write the bytes they are given as they are given: the writer of
// the records hands a pipe whole records at a time.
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

// The atomic size of a pipe write: a write of at most this many bytes is
// all in the pipe or none of it, never spliced with another writer's.
inline constexpr size_t kPipeAtomicSize = 4096;  // PIPE_BUF on Linux

// A non-blocking descriptor that may be full: a pipe, a FIFO or a device.
// A call of at most kPipeAtomicSize bytes is one write.
class WaitingSink final : public ByteSink {
 public:
  explicit WaitingSink(int fd) : fd_(fd) {}
  BytesWritten write(const char* data, size_t size) override;

 private:
  int fd_;
};

// A shared blocking descriptor that is no regular file (standard output):
// polled before each write of at most kPipeAtomicSize bytes, so that a
// write never blocks and a terminating signal ends the wait; a call of at
// most that size is one write.
class PolledSink final : public ByteSink {
 public:
  explicit PolledSink(int fd) : fd_(fd) {}
  BytesWritten write(const char* data, size_t size) override;

 private:
  int fd_;
};

}  // namespace siftone
