// Helpers of the text units' tests: bytes read from memory as a byte
// source, the lines a reader yields for given bytes, and lines shown with
// their odd bytes visible.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "platform/byte_source.h"
#include "text/line_reader.h"

namespace siftone::testing {

// Bytes that may hold NULs.
inline std::string S(const char* bytes, size_t size) { return std::string(bytes, size); }

// `bytes` handed out as a regular file would: as many as asked for while
// there are any.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  BlockRead read(char* into, size_t size) override {
    const size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    ++reads;
    return {n, false};
  }
  int reads = 0;

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// The lines the reader yields for `bytes`, read in blocks of `block`.
inline std::vector<std::string> read_lines(const std::string& bytes, size_t block, TextMode mode) {
  StringSource source(bytes);
  std::vector<std::string> lines;
  LineReader reader(source, block, mode);
  std::string_view line;
  while (reader.next(&line)) {
    char padded[kPadded];
    copy_padded(padded, line.data());  // every line is padded
    lines.emplace_back(line);
  }
  EXPECT_FALSE(reader.next(&line));  // the end stays the end
  return lines;
}

// A text for a failed comparison: the odd bytes shown.
inline std::string visible(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\0') {
      out += "\\0";
    } else if (c == '\x1a') {
      out += "^Z";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string show(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += '[' + visible(line) + ']';
  return out;
}

inline const char* mode_name(TextMode mode) { return mode == TextMode::kDos ? "DOS" : "Linux"; }

}  // namespace siftone::testing
