#include "platform/byte_source.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_failure.h"
#include "platform/signals.h"
#include "platform/streams.h"

namespace siftone {

namespace {

// A read that gave no bytes: a real failure throws, and so does a
// terminating signal; otherwise the read is tried again.
void after_failed_read(int err) {
  if (err != EINTR && err != EAGAIN && err != EWOULDBLOCK)
    fail_file_step(err, location::kReadInput);
  if (signals::received() != 0) interrupted();
}

}  // namespace

BlockRead RegularFileSource::read(char* into, size_t size) {
  if (wait_ != nullptr) wait_->before_block();
  for (;;) {
    const ssize_t n = ::read(fd_, into, size);
    if (n >= 0) return {static_cast<size_t>(n), false};
    after_failed_read(errno);
  }
}

BlockRead WaitingSource::read(char* into, size_t size) {
  if (!wait_for_input()) return {0, true};
  for (;;) {
    const ssize_t n = ::read(fd_, into, size);
    if (n >= 0) return {static_cast<size_t>(n), false};
    const int err = errno;
    after_failed_read(err);
    // Nothing after all (another reader of the same pipe took it): wait
    // again.
    if (err != EINTR && !wait_for_input()) return {0, true};
  }
}

bool WaitingSource::wait_for_input() {
  // A first look that does not wait: the input is idle when nothing is
  // ready, and that is said before anything else of the wait.
  if (wait_ != nullptr) {
    struct pollfd input = {fd_, POLLIN, 0};
    if (::poll(&input, 1, 0) == 0) wait_->before_idle();
  }
  for (;;) {
    int key_fd = -1;
    int timeout_ms = -1;
    if (wait_ != nullptr && wait_->before_wait(&key_fd, &timeout_ms)) return false;
    struct pollfd fds[3] = {{fd_, POLLIN, 0}, {signals::wake_fd(), POLLIN, 0}, {key_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 3, timeout_ms);
    if (signals::received() != 0) interrupted();
    if (ready < 0 && errno != EINTR) fail_file_step(errno, location::kReadInput);
    if (ready > 0 && fds[0].revents != 0) return true;
  }
}

std::unique_ptr<ByteSource> source_for_descriptor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    return std::make_unique<RegularFileSource>(fd);
  if (S_ISFIFO(info.st_mode)) ask_pipe_size(fd);
  return std::make_unique<WaitingSource>(fd);
}

}  // namespace siftone
