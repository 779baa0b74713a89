// Helpers of the line reader's unit tests: the lines a reader yields for
// given bytes, and lines shown with their odd bytes visible.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "text/line_reader.h"

namespace siftone::testing {

// Bytes that may hold NULs.
inline std::string S(const char* bytes, size_t size) { return std::string(bytes, size); }

// The lines the reader yields for `bytes`, read in blocks of `block`.
inline std::vector<std::string> read_lines(const std::string& bytes, size_t block, TextMode mode) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  lseek(fileno(file), 0, SEEK_SET);
  std::vector<std::string> lines;
  {
    LineReader reader(fileno(file), block, mode);
    std::string_view line;
    while (reader.next(&line)) {
      char padded[kPadded];
      copy_padded(padded, line.data());  // every line is padded
      lines.emplace_back(line);
    }
    EXPECT_FALSE(reader.next(&line));  // the end stays the end
  }
  std::fclose(file);
  return lines;
}

inline std::string show(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += '[';
    for (char c : line) {
      if (c == '\r') {
        out += "\\r";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\0') {
        out += "\\0";
      } else if (c == 26) {
        out += "^Z";
      } else {
        out += c;
      }
    }
    out += ']';
  }
  return out;
}

}  // namespace siftone::testing
