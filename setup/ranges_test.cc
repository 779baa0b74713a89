/*
 * Tests the range words from the typed text to the settled numbers, the echo lines and the
 * refusals. Each command tail goes through check(), which tokenizes it, interprets it into fresh
 * settings and then runs the range checks on a captured console; the tests compare what it hands
 * back. The last test calls column_piece directly, since cutting a line needs no settings.
 */
#include "setup/ranges.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/testing.h"
#include "setup/interpreter.h"

namespace siftone {
namespace {

// The range words go through the option interpreter, as on the command
// line; then the checks run with a console that writes to a temporary file.
struct Checked {
  // Kept apart from the message of the checks, so that a tail the interpreter refuses cannot pass
  // for a refused range.
  Message interpret_message;
  bool passed = false;
  std::string echo;
  Message message;
  Settings settings;
};

// The words "in" and "out" take the two file names, so that nothing in the tail is used up as a
// name. After a failed interpretation the checks do not run, and passed stays false.
Checked check(std::string_view tail) {
  std::string raw = " in out " + std::string(tail);
  ArgumentList list = tokenize(argument_text("/-V /-I /UNIQUE ****", raw));
  Checked out;
  testing::CapturedConsole console;
  InterpretResult result = interpret(list, out.settings, console.console());
  out.interpret_message = result.message;
  if (result.kind == InterpretResult::kDone)
    out.passed = check_ranges(out.settings, console.console(), &out.message);
  out.echo = console.text();
  return out;
}

// The callers pad the numbers to six places themselves, so the width of the echo is tested too.
std::string columns(const char* first, const char* last) {
  return std::string("Column range(s): ") + first + " to " + last + "\n";
}
// The extra blanks make this heading as long as the column one, 17 characters, so the numbers
// stand under each other.
std::string lines(const char* first, const char* last) {
  return std::string("Line range(s):   ") + first + " to " + last + "\n";
}

// The rows pin the edges. 5-4 has length 0 and passes, while 5-3 has -1 and fails.
// 2147483647--2147483647 has a true length of -4294967293, which would wrap to 3 in 32 bits and
// pass. The count form of 2147483647 twice ends at 4294967293, and a number wider than six places
// is shown with "%" in front. A /COL with no range word gets through the interpreter and is
// refused only by the checks.
TEST(CheckRanges, EchoLinesAndMessages) {
  struct Case {
    std::string tail;
    std::string echo;
    std::string message;  // empty: the checks pass
  } cases[] = {
      {"", "", ""},
      {"/COLUMNS 1-10", columns("     1", "    10"), ""},
      {"/COL 1/10", columns("     1", "    10"), ""},
      {"/COL 5 3", columns("     5", "     7"), ""},
      {"/COL 1-10 /COL 21-30", columns("     1", "    10") + columns("    21", "    30"), ""},
      {"/COL 5-4", columns("     5", "     4"), ""},
      {"/COL 5-3", "", "End column has to be smaller than first"},
      {"/COL 5 -3", "", "End column has to be smaller than first"},
      {"/COL 2147483647--2147483647", "", "End column has to be smaller than first"},
      {"/COL 5-0", "", "Missing column_2 specification"},
      {"/COL 5-", "", "Missing column_2 specification"},
      {"/COL 5", "", "Missing column_2 specification"},
      {"/COL 0-10", "", "Missing column_1 specification"},
      {"/COL -5", "", "Missing column_1 specification"},
      {"/COL", "", "Missing column_1 specification"},
      {"/COL /V", "", "Missing column_1 specification"},
      {"/COL 1-10 /COL", columns("     1", "    10"), "Missing column_1 specification"},
      {"/COL 40000-40009", columns(" 40000", " 40009"), ""},
      {"/COL 2147483647 2147483647", columns("%2147483647", "%4294967293"), ""},
      // Under /C nothing is checked or echoed.
      {"/C /COL 5-10", "", ""},
      {"/C /COL 0-0 /COL 5-3", "", ""},
      {"/LINES 5-10", lines("     5", "    10"), ""},
      {"/LINES 5 3", lines("     5", "     7"), ""},
      {"/LINES 10-5", "", "Line 10 has to be smaller than 5"},
      {"/LINES 5-10 /LINES 3--4", lines("     5", "    10"), "Line 3 has to be smaller than -4"},
      {"/LINES", "", "Missing line_1 specification"},
      {"/LINES -5", "", "Missing line_1 specification"},
      {"/LINES 5", "", "Missing line_2 specification"},
      {"/LINES 5-0", "", "Missing line_2 specification"},
      {"/LINES 1-10 /LINES", lines("     1", "    10") + lines("     0", "     0"), ""},
      {"/LINES 1-40000", lines("     1", " 40000"), ""},
      {"/LINES 1 2147483647", lines("     1", "%2147483647"), ""},
      {"/LINES 2147483647 2147483647", lines("%2147483647", "%4294967293"), ""},
      // The column part comes first and a column error ends the checks.
      {"/LINES 1-2 /COL 3-4", columns("     3", "     4") + lines("     1", "     2"), ""},
      {"/LINES 10-5 /COL 0-4", "", "Missing column_1 specification"},
      {"/C /COL 0-4 /LINES 10-5", "", "Line 10 has to be smaller than 5"},
  };
  for (const Case& c : cases) {
    Checked out = check(c.tail);
    // A tail that is not interpreted ends the test here, since its echo and message would say
    // nothing about the checks.
    ASSERT_EQ(out.interpret_message, "") << c.tail;
    // Compared for refused tails as well: the echo then holds just the ranges that passed before
    // the refusal.
    EXPECT_EQ(out.echo, c.echo) << c.tail;
    EXPECT_EQ(out.message, c.message) << c.tail;
    EXPECT_EQ(out.passed, c.message.empty()) << c.tail;
  }
}

// 5-10 is stored as 10 - 5 + 1 = 6 columns, while 5 3 is a count already and stays 3. With /C the
// same 5-10 keeps its 10, and even a first column of 0 or a length of -3 goes through untouched.
TEST(CheckRanges, EndFormBecomesALengthUnlessColumnsAsGiven) {
  struct Case {
    std::string tail;
    int32_t first, length;
  } cases[] = {
      {"/COL 5-10", 5, 6},   {"/COL 5 3", 5, 3},
      {"/COL 5-4", 5, 0},    {"/C /COL 5-10", 5, 10},  // ten columns from column 5
      {"/C /COL 0-3", 0, 3}, {"/C /COL 5 -3", 5, -3},
  };
  for (const Case& c : cases) {
    Checked out = check(c.tail);
    // The numbers are worth comparing only after the checks have passed, because a refusal can
    // leave a range unconverted.
    ASSERT_TRUE(out.passed) << c.tail << ": " << out.message;
    EXPECT_EQ(out.settings.columns[0].first, c.first) << c.tail;
    EXPECT_EQ(out.settings.columns[0].length, c.length) << c.tail;
  }
}

// 5 + 3 - 1 = 7, and a count of 1 ends on its own first line: 40000 + 1 - 1 = 40000. The second
// range shows that each one is converted, not just the first.
TEST(CheckRanges, CountFormLastLineIsFirstPlusCountMinusOne) {
  Checked out = check("/LINES 5 3 /LINES 40000 1");
  ASSERT_TRUE(out.passed) << out.message;
  EXPECT_EQ(out.settings.lines[0].last, 7);
  EXPECT_EQ(out.settings.lines[1].first, 40000);
  EXPECT_EQ(out.settings.lines[1].last, 40000);
}

// Columns before the line still use up length: first -1 with length 4 covers columns -1 to 2,
// which leaves "ab", and first 0 with length 1 leaves nothing. A start past the end, as 100, has
// to come back empty before substr is reached, since substr throws on it.
TEST(ColumnPiece, PartOfTheLineInsideTheRange) {
  struct Case {
    int64_t first, length;
    std::string piece;
  } cases[] = {
      {1, 100, "abcdef"}, {1, 3, "abc"}, {4, 3, "def"},      {5, 10, "ef"}, {6, 1, "f"},
      {7, 1, ""},         {100, 5, ""},  {3, 0, ""},         {-1, 4, "ab"}, {0, 1, ""},
      {-5, 3, ""},        {2, -3, ""},   {0, 100, "abcdef"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(column_piece("abcdef", c.first, c.length), c.piece) << c.first << "," << c.length;
}

}  // namespace
}  // namespace siftone
