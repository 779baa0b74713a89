// Byte sinks: where the output's buffers go. A regular file takes every
// write at once; a pipe, a FIFO or a device of our own is written without
// blocking and waited for when full; the shared standard output, whose
// file status flags stay as they are, is polled before each write. The
// sinks write the bytes they are given as they are given: the writer of
// the records hands a pipe whole records at a time.
#pragma once

#include <sys/types.h>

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
  // Asks a regular file for room ahead of the writes: blocks set aside
  // past the next write, the file's size and bytes unchanged, so that a
  // write only fills them (on a file system that allocates its blocks late,
  // a write of a new block costs about twice as much). A hint: where the
  // file system sets none aside, or has no room, the writes go on as
  // without it. The other sinks take no room.
  virtual void keep_room_ahead() {}
  // Gives back the room past the last write: the file is cut at its own
  // size, under the exclusive lock, only while that size is where this
  // sink's writes ended (nobody else wrote to it meanwhile).
  virtual void release_room() {}
};

// A regular file (or anything else whose writes never wait). `shared_lock`:
// each write holds a shared lock on the file (flock), so that another run
// of this program, which looks at the file's size and cuts it only under
// an exclusive lock (OutputCutLock), never cuts between its look and its
// cut a line this one adds. A terminating signal ends a wait for the lock.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(int fd, bool shared_lock = false) : fd_(fd), shared_lock_(shared_lock) {}
  BytesWritten write(const char* data, size_t size) override;
  void keep_room_ahead() override;
  void release_room() override;

  // The room set aside first; each one after is twice the one before, up
  // to the largest (what a run killed leaves set aside at most).
  static constexpr off_t kFirstRoom = off_t{1} << 20;
  static constexpr off_t kLargestRoom = off_t{16} << 20;

 private:
  void make_room(size_t size);

  int fd_;
  bool shared_lock_;
  bool room_ahead_ = false;
  off_t position_ = 0;   // where the next write goes (room ahead only)
  off_t room_end_ = 0;   // the end of the room set aside
  off_t room_step_ = 0;  // the room set aside last
};

// The lock of a regular file (flock) held for the object's life: shared
// for a write, exclusive for a look at the size and the cut after it. The
// wait for it ends on a terminating signal (held() is then false), and a
// file system without such locks gives none (held() false too; the caller
// goes on as without them).
class FileLock {
 public:
  FileLock(int fd, bool exclusive);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }
  // A terminating signal ended the wait.
  bool interrupted() const { return interrupted_; }

 private:
  int fd_;
  bool held_ = false;
  bool interrupted_ = false;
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
