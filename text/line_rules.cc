#include "text/line_rules.h"

#include <cstring>

namespace siftone {

size_t dos_text_of_block(char* block, size_t size, bool* ends) {
  if (const void* mark = std::memchr(block, kEndOfFileMark, size)) {
    size = static_cast<size_t>(static_cast<const char*>(mark) - block);
    *ends = true;
  }
  if (char* nul = static_cast<char*>(std::memchr(block, 0, size))) {
    char* out = nul;
    for (char* in = nul; in < block + size; ++in)
      if (*in != 0) *out++ = *in;
    size = static_cast<size_t>(out - block);
  }
  return size;
}

}  // namespace siftone
