#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace siftone {

bool file_exists(const std::string& path) {
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool exists = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  ::close(fd);
  return exists;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

int64_t InputFile::size() const {
  struct stat info {};
  if (!is_regular() || fstat(fd_, &info) != 0) return -1;
  return info.st_size;
}

void InputFile::close() {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
}

size_t InputFile::peek(char* into, size_t size) const {
  if (!is_regular()) return 0;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return 0;
  ssize_t got;
  do {
    got = ::pread(fd_, into, size, at);
  } while (got < 0 && errno == EINTR);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace siftone
