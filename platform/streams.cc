/*
 * Answers questions about descriptors and paths from what the system reports: files are compared
 * by device and inode, terminals by controlling status or device number. same_stream builds on
 * same_terminal, and KeysBesideData uses it to decide whether /dev/tty may supply the keys.
 * hold_closed_output_streams helps only when called before other files are opened, since a new
 * file takes the lowest free descriptor.
 */
#include "platform/streams.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace siftone {

bool is_terminal(int fd) { return isatty(fd) == 1; }

void hold_closed_output_streams() {
#if defined(O_PATH)
  for (const int fd : {kStandardOutput, kStandardError}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // A descriptor of a path alone: no read or write goes through it.
    const int held = ::open("/dev/null", O_PATH | O_CLOEXEC);
    // With 0 open and 1 closed, the open itself lands on 1 and must stay there. With 0 closed too
    // it lands on 0, and is moved to 1 and closed.
    if (held < 0 || held == fd) continue;
    dup2(held, fd);
    ::close(held);
  }
#endif
}

void ask_pipe_size(int fd) {
  constexpr int kPipeSize = 1 << 20;
  fcntl(fd, F_SETPIPE_SZ, kPipeSize);
}

bool names_standard_stream(const std::string& path, int fd) {
  if (path == "-") return true;
  struct stat named {
  }, stream{};
  if (path.empty() || stat(path.c_str(), &named) != 0 || fstat(fd, &stream) != 0) return false;
  return named.st_dev == stream.st_dev && named.st_ino == stream.st_ino;
}

bool holds_nothing_to_overwrite(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to /dev/null counts as the device.
  if (path.empty() || stat(path.c_str(), &info) != 0) return false;
  return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode);
}

namespace {

// What tells terminals apart: the process's controlling terminal by any
// name (/dev/tty, whose own device number is not the terminal's, or its
// own), another by its device; false for no terminal.
bool terminal_identity(int fd, bool* controlling, dev_t* device) {
  struct stat info {};
  if (!isatty(fd) || fstat(fd, &info) != 0) return false;
  *controlling = tcgetsid(fd) != -1;
  *device = info.st_rdev;
  return true;
}

}  // namespace

bool same_terminal(int a, int b) {
  bool a_controlling = false, b_controlling = false;
  dev_t a_device = 0, b_device = 0;
  if (!terminal_identity(a, &a_controlling, &a_device) ||
      !terminal_identity(b, &b_controlling, &b_device))
    return false;
  if (a_controlling || b_controlling) return a_controlling == b_controlling;
  return a_device == b_device;
}

bool same_stream(int a, int b) {
  // Terminals go first: /dev/tty and the terminal's own name have different inodes.
  if (same_terminal(a, b)) return true;
  struct stat a_info {
  }, b_info{};
  return fstat(a, &a_info) == 0 && fstat(b, &b_info) == 0 && a_info.st_dev == b_info.st_dev &&
         a_info.st_ino == b_info.st_ino;
}

KeysBesideData::KeysBesideData(int console_fd) {
  if (!isatty(kStandardInput)) {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // A console_fd of -1 is no terminal, so the comparison fails and the keys come from /dev/null.
    if (fd_ >= 0 && !same_terminal(fd_, console_fd)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

KeysBesideData::~KeysBesideData() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace siftone
