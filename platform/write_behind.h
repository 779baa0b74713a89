// Writing behind: a second thread writes each full buffer of a regular
// file to its sink while the caller fills the other buffer. Settling is
// waiting until the buffer in flight has been written and taking what its
// write did, so that a failed write is reported where the caller chooses
// (at the next buffer handed over, before any other ending).
#pragma once

#include <sched.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/byte_sink.h"

namespace siftone {

class WriteBehind {
 public:
  // A writer of `sink` whose spare buffer holds `buffer_size` bytes; none
  // when only one processor may be used (nothing to gain) or no thread
  // could be started. The thread starts with every signal blocked, so that
  // a signal always reaches the caller's thread.
  static std::unique_ptr<WriteBehind> start(ByteSink& sink, size_t buffer_size);

  // Settles, then stops the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // What the write of a buffer handed over did: its `size` bytes at
  // `data` (valid until the next hand_over) and what was written of them.
  struct Settled {
    const char* data = nullptr;
    size_t size = 0;
    BytesWritten done;
  };
  // Waits for the buffer in flight and tells what its write did; size 0
  // when none was in flight since the last settling (each write, and so
  // each failure, is told once).
  Settled settle();
  // After settle(): the first `size` bytes of `buffer` are written by the
  // thread; `buffer` becomes the spare one, to be filled meanwhile.
  void hand_over(std::vector<char>& buffer, size_t size);

 private:
  explicit WriteBehind(ByteSink& sink) : sink_(sink) {}
  void writer_loop();

  ByteSink& sink_;
  std::vector<char> spare_;
  std::thread writer_;
  // The thread's job: kIdle (its last write done, job_done_ what it
  // wrote), kBusy (job_size_ bytes at job_data_ to write), kStop.
  enum : uint32_t { kIdle, kBusy, kStop };
  std::mutex job_mutex_;  // guards the job_ fields
  std::condition_variable job_changed_;
  uint32_t job_ = kIdle;
  const char* job_data_ = nullptr;
  size_t job_size_ = 0;
  BytesWritten job_done_;
  int job_cpu_ = -1;  // the processor of the thread that handed the job over
  cpu_set_t allowed_{};
};

}  // namespace siftone
