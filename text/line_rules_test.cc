#include "text/line_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace siftone {
namespace {

// Written text cut anywhere: the bytes through its last line end that is
// surely one, by each mode's own rule. In DOS text a CR LF after a line feed may be a line's own
// bytes (a CR inside a line follows a line feed of it) and is passed over.
// The first line end decides: a CR (alone or before its LF) is DOS text,
// a LF with no CR before it Linux text; no line end leaves it to the caller.
TEST(TextModeOf, TheFirstLineEndDecides) {
  struct Case {
    std::string block;
    TextMode mode;
  } cases[] = {
      {"a\r\nb\n", TextMode::kDos},   {"a\rb", TextMode::kDos},
      {"a\nb\r\n", TextMode::kLinux}, {"\n", TextMode::kLinux},
      {"\r", TextMode::kDos},         {"abc", TextMode::kNul},
      {"", TextMode::kNul},           {std::string("a\0b\x1a\n", 5), TextMode::kLinux},
      {"x\n\r", TextMode::kLinux},
  };
  for (const Case& c : cases) {
    // kNul stands for "the caller's mode" here: it is never decided.
    EXPECT_EQ(text_mode_of(c.block, TextMode::kNul), c.mode) << c.block;
  }
  EXPECT_EQ(text_mode_of("abc", TextMode::kDos), TextMode::kDos);
}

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
      {TextMode::kDos, "ab\r\n\r\n", 4},            // an empty line after a line end
      {TextMode::kDos, std::string("a\0b", 3), 0},  // a NUL is no DOS line end
      {TextMode::kNul, "", 0},
      {TextMode::kNul, "abc", 0},
      {TextMode::kNul, std::string("\0", 1), 1},  // an empty record at the start
      {TextMode::kNul, std::string("a\0b", 3), 2},
      {TextMode::kNul, std::string("a\0b\0", 4), 4},
      {TextMode::kNul, "a\r\nb\r\n", 0},  // CR LF are a record's own bytes
      {TextMode::kNul,
       std::string("28 one\0"
                   "29 one\r\n",
                   15),
       7},
      {TextMode::kNul, std::string("a\nb\0c\n", 6), 4},
      {TextMode::kLinux, std::string("a\0b", 3), 0},  // a NUL is no Linux line end
  };
  for (const Case& c : cases)
    EXPECT_EQ(whole_lines_size(c.text.data(), c.text.size(), c.mode), c.whole) << c.text;
}

// The first sure line end, by the same rules: where a piece written to a
// pipe that begins with a long line ends.
TEST(FirstLineEndSize, EndsAtTheFirstSureLineEnd) {
  struct Case {
    TextMode mode;
    std::string text;
    size_t first;
  } cases[] = {
      {TextMode::kLinux, "", 0},
      {TextMode::kLinux, "abc", 0},
      {TextMode::kLinux, "a\nb\n", 2},
      {TextMode::kLinux, "\n", 1},
      {TextMode::kNul, std::string("ab\0c\0", 5), 3},
      {TextMode::kNul, "a\r\nb\n", 0},
      {TextMode::kDos, "", 0},
      {TextMode::kDos, "\r", 0},
      {TextMode::kDos, "\r\n", 2},
      {TextMode::kDos, "ab\rcd\r\n", 7},    // a lone CR is no sure end here
      {TextMode::kDos, "a\n\r\nb\r\n", 7},  // a CR LF after a line feed is passed over
      {TextMode::kDos, "ab\r\ncd\r\n", 4},
      {TextMode::kDos, "ab\r", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(first_line_end_size(c.text.data(), c.text.size(), c.mode), c.first) << c.text;
}

}  // namespace
}  // namespace siftone
