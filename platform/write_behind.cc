/*
 * Passes full buffers to one writer thread through a single job slot guarded by job_mutex_.
 * hand_over swaps the caller's buffer with the spare and marks the slot busy; writer_loop writes
 * it and marks the slot idle; settle waits for that and takes the result. Calling settle before
 * each hand_over keeps at most one buffer in flight.
 */
#include "platform/write_behind.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace siftone {

std::unique_ptr<WriteBehind> WriteBehind::start(ByteSink& sink, size_t buffer_size) {
  std::unique_ptr<WriteBehind> behind(new WriteBehind(sink));
  if (sched_getaffinity(0, sizeof behind->allowed_, &behind->allowed_) != 0 ||
      CPU_COUNT(&behind->allowed_) < 2)
    return nullptr;
  behind->spare_.resize(buffer_size);
  sigset_t all, before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so blocking comes before creation and the caller's
  // own mask is put back afterwards.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    behind->writer_ = std::thread(&WriteBehind::writer_loop, behind.get());
  } catch (const std::system_error&) {
    behind = nullptr;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return behind;
}

WriteBehind::~WriteBehind() {
  // No thread exists when start() gave up early.
  if (!writer_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(job_mutex_);
    // Waiting out kBusy keeps kStop from replacing a job not yet written.
    job_changed_.wait(lock, [this] { return job_ != kBusy; });
    job_ = kStop;
  }
  job_changed_.notify_one();
  writer_.join();
}

void WriteBehind::writer_loop() {
  std::unique_lock<std::mutex> lock(job_mutex_);
  for (;;) {
    job_changed_.wait(lock, [this] { return job_ != kIdle; });
    if (job_ == kStop) return;
    // Left to itself, the scheduler tends to wake this thread on the
    // processor that woke it, and the two then take turns on it: this
    // thread moves off it (a hint; failing costs only speed).
    const int here = sched_getcpu();
    if (here >= 0 && here == job_cpu_) {
      // Starts from the full allowed set each time: with processors 0 and 1 allowed and the job
      // handed over on 0, the thread moves to 1.
      cpu_set_t others = allowed_;
      CPU_CLR(static_cast<size_t>(here), &others);
      if (CPU_COUNT(&others) > 0) sched_setaffinity(0, sizeof others, &others);
    }
    const char* data = job_data_;
    const size_t size = job_size_;
    // The write runs unlocked; job_ stays kBusy, which holds settle() back until the result is
    // stored.
    lock.unlock();
    const BytesWritten done = sink_.write(data, size);
    lock.lock();
    job_done_ = done;
    job_ = kIdle;
    job_changed_.notify_one();
  }
}

WriteBehind::Settled WriteBehind::settle() {
  std::unique_lock<std::mutex> lock(job_mutex_);
  job_changed_.wait(lock, [this] { return job_ != kBusy; });
  const Settled settled{job_data_, job_size_, job_done_};
  job_size_ = 0;
  job_done_ = {};
  return settled;
}

void WriteBehind::hand_over(std::vector<char>& buffer, size_t size) {
  // Needs no lock, since after settle() the thread is idle. The swap moves no bytes, so job_data_
  // stays valid until the next swap.
  buffer.swap(spare_);
  {
    std::lock_guard<std::mutex> lock(job_mutex_);
    job_data_ = spare_.data();
    job_size_ = size;
    job_cpu_ = sched_getcpu();
    job_ = kBusy;
  }
  job_changed_.notify_one();
}

}  // namespace siftone
