/*
 * Finds line ends and strips bytes that are not text by scanning the caller's memory, keeping no
 * state between calls. The two size functions apply the same DOS test from opposite ends of the
 * text.
 */
#include "text/line_rules.h"

#include <string.h>

#include <cstring>

namespace siftone {

TextMode text_mode_of(std::string_view first_block, TextMode without_line_end) {
  for (const char byte : first_block) {
    if (byte == '\r') return TextMode::kDos;
    if (byte == '\n') return TextMode::kLinux;
  }
  return without_line_end;
}

size_t dos_text_of_block(char* block, size_t size, bool* ends, size_t* mark_at) {
  if (const void* mark = std::memchr(block, kEndOfFileMark, size)) {
    // Shrinking first limits the NUL pass to bytes before the mark. The reported place still
    // counts NULs: "a\0b" then the mark gives 3, while 2 is returned.
    size = static_cast<size_t>(static_cast<const char*>(mark) - block);
    *ends = true;
    if (mark_at != nullptr) *mark_at = size;
  }
  // Compacts in place from the first NUL; out never passes in, so no unread byte is overwritten.
  if (char* nul = static_cast<char*>(std::memchr(block, 0, size))) {
    char* out = nul;
    for (char* in = nul; in < block + size; ++in)
      if (*in != 0) *out++ = *in;
    size = static_cast<size_t>(out - block);
  }
  return size;
}

size_t whole_lines_size(const char* text, size_t size, TextMode mode) {
  if (mode != TextMode::kDos) {
    // Every line feed of Linux text ends a line, every NUL a NUL-ended
    // record (whose CR LF are its own bytes).
    const void* end = memrchr(text, line_end_byte(mode), size);
    return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) + 1 : 0;
  }
  // Each end is a candidate result; stopping at 2 keeps cr from wrapping below zero.
  for (size_t end = size; end >= 2; --end) {
    const size_t cr = end - 2;
    if (text[cr] == '\r' && text[cr + 1] == '\n' && (cr == 0 || text[cr - 1] != '\n')) return end;
  }
  return 0;
}

size_t first_line_end_size(const char* text, size_t size, TextMode mode) {
  if (mode != TextMode::kDos) {
    const void* end = std::memchr(text, line_end_byte(mode), size);
    return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) + 1 : 0;
  }
  for (size_t from = 0; from + 1 < size;) {
    // The last byte is left out of the search so that text[cr + 1] stays in range.
    const void* found = std::memchr(text + from, '\r', size - from - 1);
    if (found == nullptr) break;
    const size_t cr = static_cast<size_t>(static_cast<const char*>(found) - text);
    if (text[cr + 1] == '\n' && (cr == 0 || text[cr - 1] != '\n')) return cr + 2;
    from = cr + 1;
  }
  return 0;
}

}  // namespace siftone
