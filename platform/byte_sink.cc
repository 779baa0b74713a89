#include "platform/byte_sink.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/signals.h"

namespace siftone {

namespace {

static_assert(kPipeAtomicSize == PIPE_BUF);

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

namespace {
constexpr int kLockRetryMs = 1;  // how often a wait for a file's lock looks again
}  // namespace

// Looked for without blocking, and again every millisecond: a blocking
// flock would wait in a call that a signal may miss.
FileLock::FileLock(int fd, bool exclusive) : fd_(fd) {
  const int kind = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (;;) {
    if (flock(fd_, kind) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks here
    if (signals::received() != 0) {
      interrupted_ = true;
      return;
    }
    signals::sleep_ms(kLockRetryMs);
  }
}

FileLock::~FileLock() {
  if (held_) (void)flock(fd_, LOCK_UN);
}

BytesWritten FileSink::write(const char* data, size_t size) {
  BytesWritten done;
  std::optional<FileLock> lock;
  if (shared_lock_) {
    lock.emplace(fd_, false);
    if (lock->interrupted()) return done;
  }
  if (room_ahead_) [[unlikely]]
    make_room(size);
  while (done.size < size) {
    const ssize_t n = write_once(fd_, data + done.size, size - done.size, &done.error);
    if (n < 0) break;
    done.size += static_cast<size_t>(n);  // a regular file never keeps a write waiting
  }
  position_ += static_cast<off_t>(done.size);
  return done;
}

void FileSink::keep_room_ahead() {
#if defined(FALLOC_FL_KEEP_SIZE)
  // An appending descriptor writes at the file's end, wherever its offset
  // stands.
  const int flags = fcntl(fd_, F_GETFL);
  struct stat info {};
  if (flags < 0 || fstat(fd_, &info) != 0) return;
  const off_t at = (flags & O_APPEND) != 0 ? info.st_size : lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return;
  room_ahead_ = true;
  position_ = room_end_ = at;
  room_step_ = kFirstRoom / 2;
#endif
}

// Room for the next `size` bytes and more; when the file system sets none
// aside (or has none left), the writes go on without asking again.
void FileSink::make_room(size_t size) {
#if defined(FALLOC_FL_KEEP_SIZE)
  const off_t needed = position_ + static_cast<off_t>(size);
  if (needed <= room_end_) return;
  room_step_ = std::min(room_step_ * 2, kLargestRoom);
  const off_t from = std::max(room_end_, position_);
  const off_t to = std::max(needed, from + room_step_);
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, from, to - from) != 0) {
    room_ahead_ = false;
    return;
  }
  room_end_ = to;
#else
  (void)size;
#endif
}

void FileSink::release_room() {
  room_ahead_ = false;
  if (room_end_ <= position_) return;
  room_end_ = position_;
  const FileLock lock(fd_, true);
  if (lock.interrupted()) return;
  struct stat info {};
  if (fstat(fd_, &info) == 0 && info.st_size == position_) {
    // Cut at the size it has: only the blocks past its end go.
    [[maybe_unused]] const int cut = ftruncate(fd_, position_);
  }
}

BytesWritten WaitingSink::write(const char* data, size_t size) {
  BytesWritten done;
  while (done.size < size) {
    const ssize_t n = write_once(fd_, data + done.size, size - done.size, &done.error);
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
    const size_t piece = std::min(size - done.size, kPipeAtomicSize);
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
