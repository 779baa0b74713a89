#include "platform/output_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_failure.h"
#include "platform/signals.h"
#include "platform/streams.h"

namespace siftone {

namespace {

constexpr int kFifoRetryMs = 10;  // how often the open of a FIFO looks for a reader

// Opened for writing only, like any writer of a FIFO. Without a reader
// the open fails at once (ENXIO) and is tried again every few
// milliseconds: a blocking open would wait in a call that a signal may
// miss. -1 with errno for another failure.
int open_fifo(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || (errno != ENXIO && errno != EINTR)) return fd;
    signals::sleep_ms(kFifoRetryMs);
    if (signals::received() != 0) interrupted();
  }
}

// Closes what is open, then fails.
[[noreturn]] void fail_open(OpenedOutput& output, int err) {
  drop_output(output);
  fail_file_step(err, location::kOpenOutput);
}

}  // namespace

OpenedOutput open_output(const std::string& path, bool append, bool end_is_read) {
  OpenedOutput output;
  struct stat named {};
  if (stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
    output.fd = open_fifo(path);
  } else {
    // Read access too, to look for the end-of-file mark of an appended
    // file. O_NONBLOCK: the open of a device never waits, and neither does
    // a write to one (the description is ours alone).
    const int flags = O_CREAT | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
    output.fd = ::open(path.c_str(), O_RDWR | flags, 0666);
    output.readable = output.fd >= 0;
    if (output.fd < 0 && (errno == EACCES || errno == EISDIR || errno == EINVAL))
      output.fd = ::open(path.c_str(), O_WRONLY | flags, 0666);
  }
  if (output.fd < 0) fail_open(output, errno);
  struct stat info {};
  if (fstat(output.fd, &info) != 0) fail_open(output, errno);
  if (S_ISFIFO(info.st_mode) && output.readable) {
    // It became a FIFO after the look at its name: open it as a writer
    // only, or the run would be a reader of its own output.
    ::close(output.fd);
    output.fd = -1;
    output.readable = false;
    output.fd = open_fifo(path);
    if (output.fd < 0) fail_open(output, errno);
  }
  output.named_regular = output.regular = S_ISREG(info.st_mode);
  output.size_at_open = info.st_size;
  if (append && output.regular && end_is_read && info.st_size > 0 && !output.readable)
    fail_open(output, EACCES);  // the end cannot be read
  if (output.regular) {
    output.sink = std::make_unique<FileSink>(output.fd, true);
  } else {
    output.sink = std::make_unique<WaitingSink>(output.fd);
  }
  output.pipe = S_ISFIFO(info.st_mode);
  if (output.pipe) ask_pipe_size(output.fd);
  return output;
}

OpenedOutput output_on_descriptor(int fd) {
  OpenedOutput output;
  output.fd = fd;
  output.standard_output = true;
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  output.regular = known && S_ISREG(info.st_mode);
  output.pipe = known && S_ISFIFO(info.st_mode);
  if (output.pipe) ask_pipe_size(fd);
  // A blocking one is polled before each write.
  const int flags = fcntl(fd, F_GETFL);
  if (output.regular) {
    output.sink = std::make_unique<FileSink>(fd, true);
  } else if (flags < 0 || (flags & O_NONBLOCK) == 0) {
    output.sink = std::make_unique<PolledSink>(fd);
  } else {
    output.sink = std::make_unique<WaitingSink>(fd);
  }
  return output;
}

void empty_output(const OpenedOutput& output) {
  // An empty file is not cut: on ext4 a cut to nothing, even of a file
  // already empty, makes the close start writing the whole file out.
  struct stat info {};
  if (fstat(output.fd, &info) != 0) fail_file_step(errno, location::kCommitOutput);
  if ((info.st_size != 0 && ftruncate(output.fd, 0) != 0) || lseek(output.fd, 0, SEEK_SET) < 0)
    fail_file_step(errno, location::kCommitOutput);
}

OutputEnd read_output_end(const OpenedOutput& output, size_t most) {
  OutputEnd end;
  struct stat info {};
  if (fstat(output.fd, &info) != 0) fail_file_step(errno, location::kWriteOutput);
  end.file_size = info.st_size;
  if (info.st_size == 0 || info.st_size != output.size_at_open) return end;
  if (!output.readable) fail_file_step(EACCES, location::kWriteOutput);
  most = std::min(most, OutputEnd::kMost);
  end.from = info.st_size - std::min<off_t>(info.st_size, static_cast<off_t>(most));
  const ssize_t got =
      pread(output.fd, end.bytes, static_cast<size_t>(info.st_size - end.from), end.from);
  if (got < 0) fail_file_step(errno, location::kWriteOutput);
  end.size = static_cast<size_t>(got);
  return end;
}

void cut_output(const OpenedOutput& output, off_t size_seen, off_t size) {
  struct stat info {};
  if (fstat(output.fd, &info) != 0) fail_file_step(errno, location::kWriteOutput);
  if (info.st_size != size_seen) return;  // another writer has added to it
  if (ftruncate(output.fd, size) != 0) fail_file_step(errno, location::kWriteOutput);
}

off_t output_size(const OpenedOutput& output) {
  struct stat info {};
  if (fstat(output.fd, &info) != 0) fail_file_step(errno, location::kWriteOutput);
  return info.st_size;
}

void cut_torn_end(const OpenedOutput& output, off_t size, off_t whole) {
  if (whole >= size) return;
  const FileLock lock(output.fd, true);
  struct stat info {};
  if (fstat(output.fd, &info) == 0 && info.st_size == size) (void)!ftruncate(output.fd, whole);
}

void close_output(OpenedOutput& output) {
  const int fd = output.fd;
  output.fd = -1;
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) fail_file_step(errno, location::kCloseOutput);
}

void drop_output(OpenedOutput& output) {
  if (output.fd >= 0) ::close(output.fd);
  output.fd = -1;
}

}  // namespace siftone
