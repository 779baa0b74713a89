#include "platform/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace siftone {

bool names_standard_stream(const std::string& path, int fd) {
  if (path == "-") return true;
  struct stat named {
  }, stream{};
  if (path.empty() || stat(path.c_str(), &named) != 0 || fstat(fd, &stream) != 0) return false;
  return named.st_dev == stream.st_dev && named.st_ino == stream.st_ino;
}

bool holds_nothing_to_overwrite(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return false;
  return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode);
}

KeysBesideData::KeysBesideData() {
  if (!isatty(kStandardInput)) fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

KeysBesideData::~KeysBesideData() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace siftone
