/*
 * Pins the text helpers with tables of inputs and exact results, chosen mainly at the edges: empty
 * and blank texts, the ends of the 32-bit range, and numbers that just fit or just exceed a field.
 */
#include "base/helpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace siftone {
namespace {

TEST(Upper, OnlyLettersAToZChange) {
  // The backquote and the brace are the neighbours of a and z, so they catch a range that is one
  // too wide; the last two bytes lie outside ASCII.
  EXPECT_EQ(upper("abc xyz ABC 09 {}`@ \xe4\xe9"), "ABC XYZ ABC 09 {}`@ \xe4\xe9");
}

TEST(TrimBlanks, OnlyBlanksAtBothEnds) {
  EXPECT_EQ(trim_blanks("  a b  "), "a b");
  // A tab is not a blank here, although text_to_number skips it.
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
  // Digits must follow the minus sign directly, so "- 5" gives 0, and a plus sign is not accepted.
  // "2147483648abc" is refused at its tenth digit, before the letters are reached.
  for (const Case& c : cases) EXPECT_EQ(text_to_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberToText, PlainDecimalWithMinusSign) {
  EXPECT_EQ(number_to_text(0), "0");
  EXPECT_EQ(number_to_text(-1), "-1");
  EXPECT_EQ(number_to_text(32767), "32767");
  EXPECT_EQ(number_to_text(-32768), "-32768");
  EXPECT_EQ(number_to_text(40000), "40000");
  EXPECT_EQ(number_to_text(-2147483647), "-2147483647");
  // This value needs more than 32 bits signed, which the 64-bit parameter allows.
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
  // In "3abc" the letter a ends the number, while the E in "1E3" scales it to 1000.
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
  // Each width is tried at its limit: 999999 fills six positions without padding, and 1000000 gets
  // the percent sign.
  for (const Case& c : cases) EXPECT_EQ(format_field(c.value, c.width), c.text) << c.value;
}

}  // namespace
}  // namespace siftone
