/*
 * Reads a regular file by offset with pread, so readers that share a descriptor do not disturb
 * each other's position. RangeSource::read goes through its PositionalFile to the free read_at,
 * which loops until the request is filled or the file ends. The source keeps its own offset and
 * gives the end mark once, after its last byte.
 */
#include "platform/range_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_failure.h"

namespace siftone {

size_t read_at(int fd, off_t offset, char* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
    if (n == 0) break;
    if (n < 0) {
      // A regular file never waits: an interrupted read is tried again.
      if (errno == EINTR) continue;
      fail_file_step(errno, location::kReadInput);
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

off_t file_size(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? info.st_size : 0;
}

bool read_from_here(int fd, char* into, size_t size, size_t* got) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const off_t here = lseek(fd, 0, SEEK_CUR);
  if (here < 0) return false;
  *got = read_at(fd, here, into, size);
  return true;
}

FileStamp file_stamp(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return {};
  return {info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

BlockRead RangeSource::read(char* into, size_t size) {
  size_t n = 0;
  if (at_ < end_) {
    const size_t want =
        static_cast<size_t>(end_ - at_) < size ? static_cast<size_t>(end_ - at_) : size;
    n = file_.read_at(at_, into, want);
    // A file cut shorter meanwhile ends here.
    at_ = n < want ? end_ : at_ + static_cast<off_t>(n);
    if (end_mark_ && std::memchr(into, *end_mark_, n) != nullptr) held_end_mark_ = true;
  }
  // The mark needs a spare byte: a 10-byte stretch read with size 10 gives its 10 bytes, and the
  // mark comes alone from the next call; size 11 gives both at once.
  if (end_mark_ && !mark_given_ && n < size && at_ >= end_) {
    into[n++] = *end_mark_;
    mark_given_ = true;
  }
  return {n, false};
}

}  // namespace siftone
