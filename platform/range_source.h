// Reading a regular file by offset: positional reads, and a stretch of the
// file as a byte source, so that several readers share one descriptor.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/byte_source.h"

namespace siftone {

// Reads up to `size` bytes at `offset` without moving the file position;
// fewer only at the end of the file. A failed read throws FatalError.
size_t read_at(int fd, off_t offset, char* into, size_t size);

// The size of the regular file on `fd` (0 when it cannot be looked at).
off_t file_size(int fd);

// Reads up to `size` bytes of the regular file on `fd` from its current
// position without moving it (the header of a file before the run reads
// it); `*got` the bytes read. False when `fd` is no regular file or cannot
// be read so (a failed read throws FatalError).
bool read_from_here(int fd, char* into, size_t size, size_t* got);

// A regular file's positional reads (a second read of the file, the cutting
// of units, a reader of a stretch): none moves the file position.
class PositionalFile {
 public:
  explicit PositionalFile(int fd) : fd_(fd) {}
  // As read_at().
  size_t read_at(off_t offset, char* into, size_t size) const {
    return siftone::read_at(fd_, offset, into, size);
  }
  off_t size() const { return file_size(fd_); }

 private:
  int fd_;
};

// What tells that a regular file changed between two reads: its size and
// its modification time (all zero when it cannot be looked at).
struct FileStamp {
  int64_t size = 0;
  int64_t modified_s = 0;
  int64_t modified_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
FileStamp file_stamp(int fd);

// The bytes from `begin` to `end` of a regular file. Asked for at least
// end - begin bytes (and one more with an `end_mark`), the first read gives
// them all. With an `end_mark` (the byte that ends a text, the text rules'
// own) that byte follows them, so that a line reader learns of the end
// within that first read; whether the bytes held that byte of their own is
// told by held_end_mark().
class RangeSource final : public ByteSource {
 public:
  RangeSource(const PositionalFile& file, off_t begin, off_t end, std::optional<char> end_mark)
      : file_(file), at_(begin), end_(end), end_mark_(end_mark) {}
  BlockRead read(char* into, size_t size) override;
  bool held_end_mark() const { return held_end_mark_; }

 private:
  const PositionalFile& file_;
  off_t at_;
  off_t end_;
  std::optional<char> end_mark_;
  bool mark_given_ = false;
  bool held_end_mark_ = false;
};

}  // namespace siftone
