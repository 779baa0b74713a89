/*
 * Checks parse_separator against one table of values, where nullopt marks a value that must give
 * no separator and two empty optionals compare equal, so both outcomes share one comparison.
 */
#include "setup/field_separator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace siftone {
namespace {

const FieldSeparator kTab{'\t', false};
const FieldSeparator kComma{',', false};
// Same byte as the literal space, told apart by the blanks flag.
const FieldSeparator kBlank{' ', true};

// The letters and digits are the ends of their ranges, and \x01, \x7f and \xe9 lie outside the
// printable characters; \xe9 fails whether char is signed (below the blank) or unsigned (above
// 0x7F).
TEST(ParseSeparator, NamesAndCharacters) {
  struct Case {
    std::string value;
    std::optional<FieldSeparator> separator;
  } cases[] = {
      {"TAB", kTab},
      {"tab", kTab},
      {"Tab", kTab},
      {"BLANK", kBlank},
      {"blank", kBlank},
      {",", kComma},
      {";", FieldSeparator{';', false}},
      {"|", FieldSeparator{'|', false}},
      {":", FieldSeparator{':', false}},
      {"!", FieldSeparator{'!', false}},
      {"~", FieldSeparator{'~', false}},
      {"/", FieldSeparator{'/', false}},
      {"", std::nullopt},
      {"a", std::nullopt},
      {"z", std::nullopt},
      {"A", std::nullopt},
      {"Z", std::nullopt},
      {"0", std::nullopt},
      {"9", std::nullopt},
      {"\"", std::nullopt},
      {"'", std::nullopt},
      {"(", std::nullopt},
      {")", std::nullopt},
      {" ", FieldSeparator{' ', false}},  // one space typed as it is: literal
      {"\t", kTab},
      {"\t\t", std::nullopt},
      {"\x01", std::nullopt},
      {"\x7f", std::nullopt},
      {"\xe9", std::nullopt},
      {",,", std::nullopt},
      {"TABS", std::nullopt},
      {"SPACE", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_separator(c.value), c.separator) << c.value;
}

}  // namespace
}  // namespace siftone
