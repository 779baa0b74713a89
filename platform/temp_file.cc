/*
 * Keeps scratch bytes in a file with no name, reached through one descriptor. append() writes at
 * size_, the running end, while read_at() takes its own offset, so neither depends on a shared
 * file position. Both go on after an interrupted or partial transfer, and errors they cannot retry
 * leave through fail().
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/fatal_error.h"

namespace siftone {

std::string temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

TempFile::TempFile(std::string directory) : directory_(std::move(directory)) {
#ifdef O_TMPFILE
  fd_ = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
    // No O_TMPFILE on this file system (or kernel): a named file, unlinked
    // before it holds anything. A directory that is missing or not writable
    // fails the same way below.
#endif
  std::string name = directory_ + "/siftone-XXXXXX";
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  fd_ = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd_ < 0) fail(errno);
  if (::unlink(path.data()) != 0) {
    // close() may change errno, so the unlink error is saved first. A constructor that throws
    // never reaches the destructor, so the descriptor has to be closed here.
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    fail(err);
  }
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TempFile::fail(int err) const {
  FatalError error = system_failure(err, location::kFiles, location::kTemporaryFile);
  error.file_name = directory_;
  throw error;
}

void TempFile::append(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::pwrite(fd_, bytes, size, size_);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (wrote == 0) fail(ENOSPC);
    // A write may take only part: from size_ 0, 4 of 6 bytes written leaves 2 to go at offset 4.
    bytes += wrote;
    size -= static_cast<size_t>(wrote);
    size_ += wrote;
  }
}

size_t TempFile::read_at(off_t offset, char* into, size_t size) const {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd_, into + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

void TempFile::clear() {
  if (::ftruncate(fd_, 0) != 0) fail(errno);
  // Reset only once the file is cut; a stale size_ would make the next append leave a gap of
  // zeros.
  size_ = 0;
}

}  // namespace siftone
