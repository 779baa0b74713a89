#include "base/helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace siftone {
namespace {

TEST(RawCommandTail, ArgumentsJoinedWithQuotesAroundBlanksAndEmptyWords) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  } cases[] = {
      {{}, ""},
      {{"in.txt", "out.txt"}, " in.txt out.txt"},
      {{"In.Txt", "/In", "Bugs"}, " In.Txt /In Bugs"},
      {{"/IN", "Bugs Bunny", "12"}, " /IN \"Bugs Bunny\" 12"},
      {{""}, " \"\""},
      {{"a", "", "b"}, " a \"\" b"},
      {{"say \"hi\" now"}, " 'say \"hi\" now'"},
      {{"a\"b"}, " a\"b"},  // no blank: left as it is
      {{"tab\there"}, " tab\there"},
      {{"(a", "OR", "b)"}, " (a OR b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(raw_command_tail(c.args), c.tail) << c.tail;
}

TEST(RawCommandTail, NoLimitOfOneHundredAndTwentySevenCharacters) {
  std::string long_name(300, 'x');
  EXPECT_EQ(raw_command_tail({long_name}), " " + long_name);
}

TEST(NormalisedCommandTail, LeadingBlanksSkippedCutAtCarriageReturnOrNulUpperCased) {
  struct Case {
    std::string raw, normalised;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" in.txt Out.Txt", "IN.TXT OUT.TXT"},
      {"  a b  ", "A B  "},  // trailing blanks stay
      {" abc\rdef", "ABC"},
      {std::string(" ab\0cd", 6), "AB"},
      {" \xe4\xf6-z", "\xe4\xf6-Z"},  // only a to z change
  };
  for (const Case& c : cases) EXPECT_EQ(normalised_command_tail(c.raw), c.normalised) << c.raw;
}

TEST(Upper, OnlyLettersAToZChange) {
  EXPECT_EQ(upper("abc xyz ABC 09 {}`@ \xe4\xe9"), "ABC XYZ ABC 09 {}`@ \xe4\xe9");
}

TEST(TrimBlanks, OnlyBlanksAtBothEnds) {
  EXPECT_EQ(trim_blanks("  a b  "), "a b");
  EXPECT_EQ(trim_blanks("\ta\t"), "\ta\t");
  EXPECT_EQ(trim_blanks("    "), "");
  EXPECT_EQ(trim_blanks(""), "");
}

TEST(TextToNumber, ValuesAndRefusals) {
  struct Case {
    std::string text;
    std::optional<int32_t> value;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"  7", 7},
      {"\t\x01 7", 7},  // every character 32 and below is skipped
      {"12abc", 12},
      {"abc", 0},
      {"-", 0},
      {"+5", 0},
      {"- 5", 0},
      {"-12", -12},
      {"007", 7},
      {"1-5", 1},
      {"2.5", 2},
      {"32767", 32767},
      // No 16-bit wrap-around.
      {"32768", 32768},
      {"40000", 40000},
      {"65536", 65536},
      {"-32768", -32768},
      {"-40000", -40000},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"02147483647", 2147483647},
      // Larger magnitudes are refused by the caller.
      {"2147483648", std::nullopt},
      {"-2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"2147483648abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(text_to_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberToText, PlainDecimalWithMinusSign) {
  EXPECT_EQ(number_to_text(0), "0");
  EXPECT_EQ(number_to_text(-1), "-1");
  EXPECT_EQ(number_to_text(32767), "32767");
  EXPECT_EQ(number_to_text(-32768), "-32768");
  EXPECT_EQ(number_to_text(40000), "40000");
  EXPECT_EQ(number_to_text(-2147483647), "-2147483647");
  EXPECT_EQ(number_to_text(4294967294), "4294967294");
}

TEST(LeadingDecimal, NumberWithFractionAtTheStart) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"", 0},  {"x", 0},    {"=3", 0},  {"3", 3},      {"2.5", 2.5}, {".5", 0.5}, {"-2", -2},
      {"0", 0}, {"3abc", 3}, {"  4", 4}, {"1E3", 1000}, {"1E", 1},    {"+7", 7},   {"0.99", 0.99},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(leading_decimal(c.text), c.value) << c.text;
}

TEST(FormatField, RightAlignedOrWholeAfterPercent) {
  struct Case {
    int64_t value;
    int width;
    std::string text;
  } cases[] = {
      {0, 6, "     0"},        {1234, 6, "  1234"},        {56, 7, "     56"},
      {999999, 6, "999999"},   {1000000, 6, "%1000000"},   {1234567, 6, "%1234567"},
      {-5, 6, "    -5"},       {-99999, 6, "-99999"},      {-100000, 6, "%-100000"},
      {9999999, 7, "9999999"}, {10000000, 7, "%10000000"}, {4294967293, 6, "%4294967293"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_field(c.value, c.width), c.text) << c.value;
}

TEST(CauseForErrno, WordsOfTheFatalReport) {
  struct Case {
    int err;
    std::string cause;
  } cases[] = {
      {ENOSPC, "Disk full"},
      {EACCES, "Permission denied"},
      {EPERM, "Permission denied"},
      {EROFS, "Permission denied"},
      {ENOENT, "Path not found"},
      {EIO, "Device I/O error"},
      {ENOMEM, "Out of string space"},
      {EBADF, "Path/File access error"},
      {EISDIR, "Path/File access error"},
  };
  for (const Case& c : cases) EXPECT_EQ(cause_for_errno(c.err), c.cause) << c.err;
}

TEST(LocationText, TwoGroupsOfFourHexDigits) {
  EXPECT_EQ(location_text(0x1F00, 0x0120), "1F00:0120");
  EXPECT_EQ(location_text(0, 0), "0000:0000");
  EXPECT_EQ(location_text(0xFFFF, 0xABCD), "FFFF:ABCD");
}

}  // namespace
}  // namespace siftone
