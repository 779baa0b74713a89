// Long keys read back from the input file by their place, for the
// grouping's previous key (group/run_counter.h), so that a long line's key
// is never copied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "group/run_counter.h"
#include "platform/range_source.h"

namespace siftone {

// The bytes of a regular input file by offset. A failed read throws
// FatalError (the run ends as at any failed read of the input).
class FileRereader final : public KeyRereader {
 public:
  explicit FileRereader(int fd) : fd_(fd) {}
  bool read(int64_t offset, char* into, size_t size) const override {
    return read_at(fd_, static_cast<off_t>(offset), into, size) == size;
  }

 private:
  int fd_;
};

}  // namespace siftone
