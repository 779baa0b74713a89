#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>

#include "platform/signals.h"

namespace siftone {

namespace {

constexpr size_t kReadAlignment = 64;
// Bytes of the output buffer past its capacity: room for a padded line.
constexpr size_t kOutputRoom = 32;
constexpr int kFifoRetryMs = 10;  // how often the open of a FIFO looks for a reader
// A write of at most this many bytes to a pipe is whole or not at all.
constexpr size_t kPipeAtomic = PIPE_BUF;

[[noreturn]] void interrupted() { throw signals::Interrupted{signals::received()}; }

[[noreturn]] void fail(int err, uint16_t offset) {
  throw FatalError{cause_for_errno(err), location::kFiles, offset};
}

// Writes all of it; 0, or the errno of the write that failed.
int write_fully(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

bool file_exists(const std::string& path) {
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool exists = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  ::close(fd);
  return exists;
}

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path) {
  close();
  if (path.empty()) return false;
  // Without O_NONBLOCK the open of a FIFO would wait for its writer in a
  // call that a signal may miss (one that comes just before it). With it
  // the open does not wait; the first read does (poll() reports the FIFO
  // only once a writer has come), together with the keys and the signals.
  // The description is ours alone.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (!take(fd, true)) {
    ::close(fd);
    return false;
  }
  return true;
}

bool InputFile::use_descriptor(int fd) {
  close();
  return take(fd, false);
}

bool InputFile::take(int fd, bool owned) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) return false;
  fd_ = fd;
  owned_ = owned;
  regular_ = S_ISREG(info.st_mode);
  device_ = info.st_dev;
  inode_ = info.st_ino;
  return true;
}

bool InputFile::is_same_file(const std::string& path) const {
  struct stat info {};
  if (fd_ < 0 || stat(path.c_str(), &info) != 0) return false;
  return info.st_dev == device_ && info.st_ino == inode_;
}

bool InputFile::is_same_regular_file(int fd) const {
  struct stat info {};
  if (fd_ < 0 || !regular_ || fstat(fd, &info) != 0) return false;
  return info.st_dev == device_ && info.st_ino == inode_;
}

void InputFile::close() {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
}

LineReader::LineReader(int fd, size_t block_size, TextMode mode)
    : fd_(fd),
      block_(std::max<size_t>(block_size, 1)),
      buffer_(2 * block_),
      linux_(mode == TextMode::kLinux) {
  struct stat info {};
  may_wait_ = fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode);
}

void LineReader::fill(size_t* scan) {
  // After the bytes read, kPadded more stay in the buffer: every line is
  // padded (they may be moved to the front below, by less than
  // kReadAlignment).
  const size_t kept = end_ - pos_;
  const size_t room = kept + block_ + kReadAlignment + kPadded;
  if (buffer_.size() < room) {
    try {
      buffer_.resize(std::max(buffer_.size() * 2, room));
    } catch (const std::bad_alloc&) {
      throw FatalError{"Out of string space", location::kFiles, location::kLineMemory};
    }
  }
  // The unread bytes go to the front, placed so that the read lands on a
  // 64-byte boundary: the kernel copies to an aligned address several times
  // faster. A long line that already stands at the front stays where it is,
  // so that growing it costs no repeated moves.
  if (pos_ >= kReadAlignment || kept < 4096) {
    const uintptr_t after = reinterpret_cast<uintptr_t>(buffer_.data()) + kept;
    const size_t start = (kReadAlignment - after % kReadAlignment) % kReadAlignment;
    if (start != pos_) {
      std::memmove(buffer_.data() + start, buffer_.data() + pos_, kept);
      *scan = *scan - pos_ + start;
      pos_ = start;
      end_ = start + kept;
    }
  }
  if (may_wait_) {
    if (!wait_for_input()) return;
  } else if (wait_ != nullptr) {
    wait_->before_block();
  }
  ssize_t n;
  for (;;) {
    n = ::read(fd_, buffer_.data() + end_, block_);
    if (n >= 0) break;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
      fail(errno, location::kReadInput);
    if (signals::received() != 0) interrupted();
    // Nothing after all (another reader of the same pipe took it): wait
    // again.
    if (may_wait_ && errno != EINTR && !wait_for_input()) return;
  }
  if (n == 0) {
    eof_ = true;
    return;
  }
  char* chunk = buffer_.data() + end_;
  size_t size = static_cast<size_t>(n);
  if (linux_) {  // every byte is part of the text
    end_ += size;
    return;
  }
  if (const void* mark = std::memchr(chunk, 26, size)) {
    size = static_cast<size_t>(static_cast<const char*>(mark) - chunk);
    eof_ = true;
  }
  if (char* nul = static_cast<char*>(std::memchr(chunk, 0, size))) {
    char* out = nul;
    for (char* in = nul; in < chunk + size; ++in)
      if (*in != 0) *out++ = *in;
    size = static_cast<size_t>(out - chunk);
  }
  end_ += size;
}

// The input, the key descriptor and the signals' pipe in one poll(): a
// key or a signal ends the wait as soon as it comes, also one that came
// before the wait began.
bool LineReader::wait_for_input() {
  for (;;) {
    int key_fd = -1;
    int timeout_ms = -1;
    if (wait_ != nullptr && wait_->before_wait(&key_fd, &timeout_ms)) {
      stopped_ = true;
      return false;
    }
    struct pollfd fds[3] = {{fd_, POLLIN, 0}, {signals::wake_fd(), POLLIN, 0}, {key_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 3, timeout_ms);
    if (signals::received() != 0) interrupted();
    if (ready < 0 && errno != EINTR) fail(errno, location::kReadInput);
    if (ready > 0 && fds[0].revents != 0) return true;
  }
}

bool LineReader::next_line(std::string_view* line) {
  stopped_ = false;
  size_t scan = pos_;
  for (;;) {
    if (skip_line_feed_) {
      if (pos_ < end_) {
        if (buffer_[pos_] == '\n') ++pos_;
        skip_line_feed_ = false;
        scan = pos_;
      } else if (eof_) {
        skip_line_feed_ = false;
      } else {
        fill(&scan);
        if (stopped_) return false;
        continue;
      }
    }
    const char* base = buffer_.data();
    while (scan < end_) {
      const char* cr = static_cast<const char*>(std::memchr(base + scan, '\r', end_ - scan));
      if (cr == nullptr) break;
      size_t at = static_cast<size_t>(cr - base);
      if (at > pos_ && base[at - 1] == '\n') {  // a CR after an ordinary LF is ordinary too
        scan = at + 1;
        continue;
      }
      *line = std::string_view(base + pos_, at - pos_);
      pos_ = at + 1;
      if (pos_ < end_) {
        if (base[pos_] == '\n') ++pos_;
      } else {
        skip_line_feed_ = true;
      }
      return true;
    }
    scan = end_;
    if (eof_) {
      if (pos_ < end_) {
        *line = std::string_view(base + pos_, end_ - pos_);
        pos_ = end_;
        return true;
      }
      return false;
    }
    fill(&scan);
    if (stopped_) return false;
  }
}

void LineReader::note_first_line(bool got, std::string_view line) {
  started_ = true;
  first_line_feed_ = got && line.find('\n') != std::string_view::npos;
}

bool LineReader::next_linux_line(std::string_view* line) {
  stopped_ = false;
  size_t scan = pos_;
  for (;;) {
    const char* base = buffer_.data();
    if (scan < end_) {
      if (const void* lf = std::memchr(base + scan, '\n', end_ - scan)) {
        const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - base);
        const size_t end = at > pos_ && base[at - 1] == '\r' ? at - 1 : at;
        *line = std::string_view(base + pos_, end - pos_);
        pos_ = at + 1;
        return true;
      }
      scan = end_;
    }
    if (eof_) {
      if (pos_ < end_) {
        *line = std::string_view(base + pos_, end_ - pos_);
        pos_ = end_;
        return true;
      }
      return false;
    }
    fill(&scan);
    if (stopped_) return false;
  }
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::use_descriptor(int fd, TextMode text) {
  text_ = text;
  mode_ = Mode::kAppend;
  fd_ = fd;
  regular_ = false;
  struct stat info {};
  may_wait_ = fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode);
  fifo_ = may_wait_ && S_ISFIFO(info.st_mode);
  // Shared with other processes, its file status flags stay as they are:
  // a blocking one is polled before each write.
  const int flags = fcntl(fd_, F_GETFL);
  poll_first_ = may_wait_ && (flags < 0 || (flags & O_NONBLOCK) == 0);
  buffer_.resize(kBufferSize + kOutputRoom);
}

void OutputFile::open(const std::string& path, Mode mode, TextMode text) {
  text_ = text;
  mode_ = mode;
  struct stat named {};
  int fd;
  if (stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
    fd = open_fifo(path);
  } else {
    // Read access too, to look for the end-of-file mark of an appended
    // file. O_NONBLOCK: the open of a device never waits, and neither does
    // a write to one (the description is ours alone).
    const int flags = O_CREAT | O_NONBLOCK | O_CLOEXEC | (mode_ == Mode::kAppend ? O_APPEND : 0);
    fd = ::open(path.c_str(), O_RDWR | flags, 0666);
    readable_ = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EISDIR || errno == EINVAL))
      fd = ::open(path.c_str(), O_WRONLY | flags, 0666);
  }
  if (fd < 0) fail_output(errno, location::kOpenOutput);
  fd_ = fd;
  struct stat info {};
  if (fstat(fd_, &info) != 0) fail_output(errno, location::kOpenOutput);
  if (S_ISFIFO(info.st_mode) && readable_) {
    // It became a FIFO after the look at its name: open it as a writer
    // only, or the run would be a reader of its own output.
    ::close(fd_);
    fd_ = -1;
    readable_ = false;
    fd = open_fifo(path);
    if (fd < 0) fail_output(errno, location::kOpenOutput);
    fd_ = fd;
  }
  regular_ = S_ISREG(info.st_mode);
  may_wait_ = !regular_;
  fifo_ = S_ISFIFO(info.st_mode);
  size_at_open_ = info.st_size;
  // Linux text has no end-of-file mark: the new lines follow the last byte.
  if (mode_ == Mode::kAppend && regular_ && text_ == TextMode::kDos && info.st_size > 0 &&
      !readable_)
    fail_output(EACCES, location::kOpenOutput);  // the mark cannot be looked for
  buffer_.resize(kBufferSize + kOutputRoom);
}

// Opened for writing only, like any writer of a FIFO. Without a reader
// the open fails at once (ENXIO) and is tried again every few
// milliseconds: a blocking open would wait in a call that a signal may
// miss. -1 with errno for another failure.
int OutputFile::open_fifo(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || (errno != ENXIO && errno != EINTR)) return fd;
    signals::sleep_ms(kFifoRetryMs);
    if (signals::received() != 0) interrupted();
  }
}

void OutputFile::commit() {
  if (fd_ < 0) return;
  if (mode_ == Mode::kFromStart && regular_) {
    if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) < 0)
      fail_output(errno, location::kCommitOutput);
  }
}

// An appended file is looked at as it is now, not as it was at the open:
// another writer may have added to it meanwhile. The first end-of-file
// mark within its last 128 bytes is cut off, but what another writer added
// since the open is never cut away: when the file has grown, the mark is
// looked for only in what was added. Every write goes to the end
// (O_APPEND).
void OutputFile::before_first_write() {
  written_ = true;
  if (mode_ != Mode::kAppend || !regular_ || text_ != TextMode::kDos) return;
  struct stat info {};
  if (fstat(fd_, &info) != 0) fail_output(errno, location::kWriteOutput);
  if (info.st_size == 0) return;
  if (!readable_) fail_output(EACCES, location::kWriteOutput);
  off_t from = info.st_size - std::min<off_t>(info.st_size, 128);
  if (info.st_size > size_at_open_) from = std::max(from, size_at_open_);
  char last[128];
  const ssize_t got = pread(fd_, last, static_cast<size_t>(info.st_size - from), from);
  if (got < 0) fail_output(errno, location::kWriteOutput);
  if (const void* mark = std::memchr(last, 26, static_cast<size_t>(got))) {
    const off_t cut_at = from + (static_cast<const char*>(mark) - last);
    if (ftruncate(fd_, cut_at) != 0) fail_output(errno, location::kWriteOutput);
  }
}

size_t OutputFile::write_some(const char* data, size_t size) {
  if (!written_) before_first_write();
  size_t done = 0;
  while (done < size) {
    size_t piece = size - done;
    if ((fifo_ || poll_first_) && piece > kPipeAtomic) {
      // Whole lines up to the atomic size in one write: the pipe only ever
      // holds whole pieces, and one that poll() found room for goes in
      // without waiting. A longer line goes in pieces of that size.
      const void* end = memrchr(data + done, '\n', kPipeAtomic);
      piece = end != nullptr
                  ? static_cast<size_t>(static_cast<const char*>(end) - (data + done)) + 1
                  : kPipeAtomic;
    }
    // A terminating signal ends the wait; after one, what the output takes
    // at once is still written.
    if (poll_first_ && signals::wait_for(fd_, POLLOUT, -1) == 0) {
      if (signals::received() != 0) break;
      continue;
    }
    const ssize_t n = ::write(fd_, data + done, piece);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) fail_output(ENOSPC, location::kWriteOutput);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      fail_output(errno, location::kWriteOutput);
    if (!may_wait_ || poll_first_) continue;  // a regular file never keeps a write waiting
    // Full: wait until it takes more.
    if (signals::wait_for(fd_, POLLOUT, -1) == 0 && signals::received() != 0) break;
  }
  return done;
}

void OutputFile::write_all(const char* data, size_t size) {
  if (write_some(data, size) < size) interrupted();
}

void OutputFile::flush() {
  if (fill_ == 0) return;
  if (behind_) {
    hand_over();
    return;
  }
  const size_t size = fill_;
  fill_ = 0;  // a failed write loses what it held
  const size_t done = write_some(buffer_.data(), size);
  if (done < size) {
    // Cut short by a signal: the lines not written stay for the close.
    std::memmove(buffer_.data(), buffer_.data() + done, size - done);
    fill_ = size - done;
    interrupted();
  }
}

bool OutputFile::write_behind() {
  struct stat info {};
  if (behind_ || fd_ < 0 || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return behind_;
  // With one processor there is nothing to gain.
  if (sched_getaffinity(0, sizeof allowed_, &allowed_) != 0 || CPU_COUNT(&allowed_) < 2)
    return false;
  // Nothing is buffered yet: set-up writes no line.
  if (fill_ == 0) {
    capacity_ = 2 * kBufferSize;
    buffer_.resize(capacity_ + kOutputRoom);
  }
  spare_.resize(buffer_.size());
  // The thread starts with every signal blocked, so that a signal always
  // reaches this thread and cuts short the waits it makes.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    writer_ = std::thread(&OutputFile::writer_loop, this);
    behind_ = true;
  } catch (const std::system_error&) {
    spare_ = {};
    capacity_ = kBufferSize;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return behind_;
}

void OutputFile::writer_loop() {
  std::unique_lock<std::mutex> lock(job_mutex_);
  for (;;) {
    job_changed_.wait(lock, [this] { return job_ != kIdle; });
    if (job_ == kStop) return;
    // Left to itself, the scheduler tends to wake this thread on the
    // processor that woke it, and the two then take turns on it: this
    // thread moves off it (a hint; failing costs only speed).
    const int here = sched_getcpu();
    if (here >= 0 && here == job_cpu_) {
      cpu_set_t others = allowed_;
      CPU_CLR(static_cast<size_t>(here), &others);
      if (CPU_COUNT(&others) > 0) sched_setaffinity(0, sizeof others, &others);
    }
    const char* data = job_data_;
    const size_t size = job_size_;
    lock.unlock();
    const int err = write_fully(fd_, data, size);
    lock.lock();
    job_error_ = err;
    job_ = kIdle;
    job_changed_.notify_one();
  }
}

void OutputFile::settle_writes() {
  int err;
  {
    std::unique_lock<std::mutex> lock(job_mutex_);
    job_changed_.wait(lock, [this] { return job_ != kBusy; });
    err = job_error_;
    job_error_ = 0;
  }
  if (err != 0) fail_output(err, location::kWriteOutput);
}

void OutputFile::hand_over() {
  settle_writes();
  if (!written_) before_first_write();
  buffer_.swap(spare_);
  {
    std::lock_guard<std::mutex> lock(job_mutex_);
    job_data_ = spare_.data();
    job_size_ = fill_;
    job_cpu_ = sched_getcpu();
    job_ = kBusy;
  }
  fill_ = 0;  // a failed write loses what it held
  job_changed_.notify_one();
}

void OutputFile::stop_writer() {
  if (!behind_) return;
  {
    std::unique_lock<std::mutex> lock(job_mutex_);
    job_changed_.wait(lock, [this] { return job_ != kBusy; });
    job_ = kStop;
  }
  job_changed_.notify_one();
  writer_.join();
  behind_ = false;
  job_ = kIdle;
}

void OutputFile::write_long(std::string_view line) {
  flush();
  if (line.size() + 2 <= capacity_) {
    write_line(line);
    return;
  }
  settle();
  write_all(line.data(), line.size());
  if (text_ == TextMode::kLinux) {
    write_all("\n", 1);
  } else {
    write_all("\r\n", 2);
  }
}

void OutputFile::close() {
  if (fd_ < 0) return;
  try {
    flush();
    settle();
  } catch (...) {
    abandon();
    throw;
  }
  stop_writer();
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail_output(errno, location::kCloseOutput);
}

void OutputFile::fail_output(int err, uint16_t offset) {
  failed_ = true;
  fail(err, offset);
}

void OutputFile::abandon() {
  stop_writer();
  fill_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace siftone
