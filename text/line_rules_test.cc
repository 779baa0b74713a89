#include "text/line_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace siftone {
namespace {

// Written text cut anywhere: the bytes through its last line end that is
// surely one. In DOS text a CR LF after a line feed may be a line's own
// bytes (a CR inside a line follows a line feed of it) and is passed over.
TEST(WholeLinesSize, EndsAtTheLastSureLineEnd) {
  struct Case {
    TextMode mode;
    std::string text;
    size_t whole;
  } cases[] = {
      {TextMode::kLinux, "", 0},
      {TextMode::kLinux, "abc", 0},
      {TextMode::kLinux, "a\nbc", 2},
      {TextMode::kLinux, "a\nb\n", 4},
      {TextMode::kLinux, "a\r\nb\r", 3},
      {TextMode::kDos, "", 0},
      {TextMode::kDos, "\r", 0},
      {TextMode::kDos, "\r\n", 2},  // an empty line at the start
      {TextMode::kDos, "ab\r", 0},
      {TextMode::kDos, "ab\r\ncd\r", 4},
      {TextMode::kDos, "ab\r\ncd\r\n", 8},
      {TextMode::kDos, "a\nb\r\nc", 5},  // a line feed inside a line
      {TextMode::kDos, "a\n\r\nb", 0},   // "a\n\r\nb" may be one line
      {TextMode::kDos, "a\n\r\nb\r\nc", 7},
      {TextMode::kDos, "ab\r\n\r\n", 4},  // an empty line after a line end
  };
  for (const Case& c : cases)
    EXPECT_EQ(whole_lines_size(c.text.data(), c.text.size(), c.mode), c.whole) << c.text;
}

}  // namespace
}  // namespace siftone
