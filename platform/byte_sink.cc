#include "platform/byte_sink.h"

#include <limits.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace siftone {

namespace {

// A write of at most this many bytes to a pipe is whole or not at all.
constexpr size_t kPipeAtomic = PIPE_BUF;

// Whole lines up to the atomic size in one write: the pipe only ever holds
// whole pieces, and one that poll() found room for goes in without
// waiting. A longer line goes in pieces of that size.
size_t whole_lines_piece(const char* data, size_t size) {
  if (size <= kPipeAtomic) return size;
  const void* end = memrchr(data, '\n', kPipeAtomic);
  return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - data) + 1
                        : kPipeAtomic;
}

// One write: the bytes written, 0 when the output is full or the write was
// cut short (try again), or -1 with *error set.
ssize_t write_once(int fd, const char* data, size_t size, int* error) {
  const ssize_t n = ::write(fd, data, size);
  if (n > 0) return n;
  if (n == 0) {
    *error = ENOSPC;
    return -1;
  }
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    *error = errno;
    return -1;
  }
  return 0;
}

}  // namespace

BytesWritten FileSink::write(const char* data, size_t size) {
  BytesWritten done;
  while (done.size < size) {
    const ssize_t n = write_once(fd_, data + done.size, size - done.size, &done.error);
    if (n < 0) break;
    done.size += static_cast<size_t>(n);  // a regular file never keeps a write waiting
  }
  return done;
}

BytesWritten WaitingSink::write(const char* data, size_t size) {
  BytesWritten done;
  while (done.size < size) {
    size_t piece = size - done.size;
    if (whole_lines_) piece = whole_lines_piece(data + done.size, piece);
    const ssize_t n = write_once(fd_, data + done.size, piece, &done.error);
    if (n < 0) break;
    if (n > 0) {
      done.size += static_cast<size_t>(n);
      continue;
    }
    // Full: wait until it takes more. A terminating signal ends the wait.
    if (signals::wait_for(fd_, POLLOUT, -1) == 0 && signals::received() != 0) break;
  }
  return done;
}

BytesWritten PolledSink::write(const char* data, size_t size) {
  BytesWritten done;
  while (done.size < size) {
    const size_t piece = whole_lines_piece(data + done.size, size - done.size);
    // A terminating signal ends the wait; after one, what the output takes
    // at once is still written.
    if (signals::wait_for(fd_, POLLOUT, -1) == 0) {
      if (signals::received() != 0) break;
      continue;
    }
    const ssize_t n = write_once(fd_, data + done.size, piece, &done.error);
    if (n < 0) break;
    done.size += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace siftone
