// Temporary files that no name reaches: made in the temporary directory
// and unlinked before anything is written, so that they are gone with
// their descriptor however the process ends, even killed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace siftone {

// The temporary directory: $TMPDIR when it is set and not empty, else /tmp.
std::string temporary_directory();

// A file of `directory` (temporary_directory()), read and written by offset. Opened
// with O_TMPFILE where the file system has it, else made by mkstemp and
// unlinked at once. Every failure throws FatalError (location
// kTemporaryFile) with the system's error and the directory's name.
class TempFile {
 public:
  explicit TempFile(std::string directory);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Appends `size` bytes at the end (a full disk throws).
  void append(const char* bytes, size_t size);
  // Reads up to `size` bytes at `offset`; fewer only at the end.
  size_t read_at(off_t offset, char* into, size_t size) const;
  off_t size() const { return size_; }
  // Every byte dropped: the file is empty again.
  void clear();

 private:
  [[noreturn]] void fail(int err) const;

  std::string directory_;
  int fd_ = -1;
  off_t size_ = 0;
};

}  // namespace siftone
