// The text of a record: its line without the trailing blanks, which are
// removed before a line is tested, keyed and written.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/bytes.h"

namespace siftone {

// The line is one of the line reader's, padded.
[[gnu::always_inline]] inline std::string_view without_trailing_blanks(std::string_view line) {
  if (line.size() <= kPadded) [[likely]]
    return {line.data(), size_without_trailing_blanks_padded(line.data(), line.size())};
  // The last 16 bytes at once: only a line that ends in 16 blanks or more
  // is looked at further, a byte at a time.
  const size_t last =
      size_without_trailing_blanks_padded(line.data() + line.size() - kPadded, kPadded);
  size_t size = line.size() - kPadded + last;
  if (last == 0)
    while (size > 0 && line[size - 1] == ' ') --size;
  return {line.data(), size};
}

}  // namespace siftone
