// Byte sources: where the input's blocks come from. A regular file is read
// without a wait; any other input (a pipe, a FIFO, a terminal) waits for
// its bytes, the keys and a terminating signal together.
#pragma once

#include <cstddef>
#include <memory>

namespace siftone {

// What a read of the input does besides reading; the driver supplies it.
class InputWait {
 public:
  virtual ~InputWait() = default;
  // Before each read of a block of a regular file (which never waits):
  // time may have passed.
  virtual void before_block() {}
  // Before each wait for an input that is no regular file (a pipe, a FIFO,
  // a terminal): brings the console up to date and looks at the keys.
  // True ends the read: the source reports it stopped. Otherwise sets
  // *key_fd to a descriptor whose input also ends the wait (-1: none) and
  // *timeout_ms to the longest wait (-1: no limit); after either, it is
  // called again before the wait goes on.
  virtual bool before_wait(int* key_fd, int* timeout_ms) = 0;
  // The input has nothing ready: the read is about to wait for it. Called
  // once a wait, before before_wait().
  virtual void before_idle() {}
};

// A block read: `size` bytes, none at the end of the input, or none
// because InputWait::before_wait ended the read (`stopped`).
struct BlockRead {
  size_t size = 0;
  bool stopped = false;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at most `size` bytes (more than 0) into `into`. A failed read
  // throws FatalError; a terminating signal during a wait throws
  // signals::Interrupted.
  virtual BlockRead read(char* into, size_t size) = 0;
  // What a read does besides reading (none by default).
  void set_wait(InputWait* wait) { wait_ = wait; }

 protected:
  InputWait* wait_ = nullptr;
};

// A regular file: every read is of bytes that are there, so it never
// waits; the InputWait is told of each block.
class RegularFileSource final : public ByteSource {
 public:
  explicit RegularFileSource(int fd) : fd_(fd) {}
  BlockRead read(char* into, size_t size) override;

 private:
  int fd_;
};

// Any other input: before each read it waits, in one poll(), for the
// input, the InputWait's key descriptor and the signals' pipe, so that a
// key or a signal ends the wait as soon as it comes, also one that came
// before the wait began. A pipe or FIFO is asked to hold up to 1 MiB
// (ask_pipe_size).
class WaitingSource final : public ByteSource {
 public:
  explicit WaitingSource(int fd) : fd_(fd) {}
  BlockRead read(char* into, size_t size) override;

 private:
  bool wait_for_input();

  int fd_;
};

// The source for the input on `fd`: regular file or not (one that cannot
// be looked at waits).
std::unique_ptr<ByteSource> source_for_descriptor(int fd);

}  // namespace siftone
