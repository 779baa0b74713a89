#include "group/key_cutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace siftone {
namespace {

// A count of fields that reaches to the last field.
constexpr int64_t kToLast = INT32_MAX;

// The range of `count` fields from `first`.
Range fields_from(int64_t first, int64_t count) {
  return {first, count == kToLast ? kLastField : first + count - 1};
}
const FieldSeparator kTab{'\t', false};
const FieldSeparator kComma{',', false};
const FieldSeparator kBlank{' ', true};

TEST(FieldPiece, EverySeparatorKind) {
  struct Case {
    std::string line;
    int64_t first, count;
    FieldSeparator separator;
    std::string piece;
  } cases[] = {
      // TAB.
      {"a\tb\tc", 1, 1, kTab, "a"},
      {"a\tb\tc", 2, 1, kTab, "b"},
      {"a\tb\tc", 3, 1, kTab, "c"},
      {"a\tb\tc", 1, 2, kTab, "a\tb"},
      {"a\tb\tc", 2, kToLast, kTab, "b\tc"},
      {"a\tb\tc", 1, kToLast, kTab, "a\tb\tc"},
      {"a\tb\tc", 3, 5, kTab, "c"},  // fewer fields than the range
      {"a\tb\tc", 4, 1, kTab, ""},   // no field of the range
      {"a\tb\tc", 4, kToLast, kTab, ""},
      {"a\t\tc", 2, 1, kTab, ""},  // an empty field
      {"a\t\tc", 3, 1, kTab, "c"},
      {"a\t\tc", 1, 3, kTab, "a\t\tc"},
      {"\ta", 1, 1, kTab, ""},  // a separator first
      {"\ta", 2, 1, kTab, "a"},
      {"a\t", 1, 1, kTab, "a"},  // a separator last
      {"a\t", 2, 1, kTab, ""},
      {"a\t", 1, kToLast, kTab, "a\t"},
      {"\t", 2, 1, kTab, ""},
      {"", 1, 1, kTab, ""},
      {"", 1, kToLast, kTab, ""},
      {"a b,c", 1, 1, kTab, "a b,c"},  // other bytes are field bytes
      {"a\tb\tc", 0, 2, kTab, "a"},    // a range from below 1: the part inside
      {"a\tb\tc", -5, 7, kTab, "a"},
      {"a\tb\tc", 2, 0, kTab, ""},  // no fields at all
      {"a\tb\tc", 2, -3, kTab, ""},
      // One printable character.
      {"x,,y,", 1, 1, kComma, "x"},
      {"x,,y,", 2, 1, kComma, ""},
      {"x,,y,", 3, 1, kComma, "y"},
      {"x,,y,", 3, 2, kComma, "y,"},
      {"x,,y,", 4, 1, kComma, ""},
      {"x,,y,", 5, 1, kComma, ""},
      {",x", 2, kToLast, kComma, "x"},
      {"x\ty,z", 1, 1, kComma, "x\ty"},
      {"a|b", 2, 1, FieldSeparator{'|', false}, "b"},
      // BLANK: runs of spaces and tabs, leading ones skipped.
      {"  a  b\tc ", 1, 1, kBlank, "a"},
      {"  a  b\tc ", 2, 1, kBlank, "b"},
      {"  a  b\tc ", 3, 1, kBlank, "c"},
      {"  a  b\tc ", 1, 2, kBlank, "a  b"},  // as they stand in the line
      {"  a  b\tc ", 2, kToLast, kBlank, "b\tc"},
      {"  a  b\tc ", 3, 4, kBlank, "c"},
      {"  a  b\tc ", 4, 1, kBlank, ""},
      {"a b", 3, kToLast, kBlank, ""},
      {"   ", 1, 1, kBlank, ""},
      {"", 1, kToLast, kBlank, ""},
      {"word", 1, kToLast, kBlank, "word"},
      {"a,b c", 1, 1, kBlank, "a,b"},
      {"a b c", 0, 2, kBlank, "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_piece(c.line, fields_from(c.first, c.count), c.separator), c.piece)
        << '"' << c.line << "\" " << c.first << " " << c.count;
  }
}

// An empty view may have no data at all (the options fuzz target found it
// under UBSan): every separator kind still gives an empty piece.
TEST(FieldPiece, AnEmptyViewWithoutData) {
  for (const FieldSeparator separator : {kTab, kComma, kBlank}) {
    EXPECT_EQ(field_piece(std::string_view{}, fields_from(2, 1), separator), "");
    EXPECT_EQ(field_piece(std::string_view{}, fields_from(1, kToLast), separator), "");
  }
}

// A range by its first column or field and its count.
struct Span {
  int32_t first, count;
};

// Field ranges make the key from fields; else the column ranges, or the
// default key, columns 1 to 100.
KeySpec key_rule(std::vector<Span> columns, std::vector<Span> fields, FieldSeparator separator,
                 bool fold) {
  KeySpec key;
  key.separator = separator;
  key.fold = fold;
  if (!fields.empty()) {
    key.source = KeySpec::Source::kFields;
    key.ranges.clear();
    for (const Span& span : fields) key.ranges.push_back(fields_from(span.first, span.count));
  } else if (!columns.empty()) {
    key.ranges.clear();
    for (const Span& span : columns)
      key.ranges.push_back({span.first, int64_t{span.first} + span.count - 1});
  }
  return key;
}

TEST(KeyCutter, KeysFromColumnsAndFields) {
  const std::string hundred(100, 'k');
  struct Case {
    const char* what;
    std::vector<Span> columns, fields;
    FieldSeparator separator;
    bool fold;
    std::string line, key;
  } cases[] = {
      {"default: columns 1 to 100", {}, {}, kTab, false, hundred + "xyz", hundred},
      {"default, short line", {}, {}, kTab, false, "ab", "ab"},
      {"one column range", {{2, 2}}, {}, kTab, false, "abcd", "bc"},
      {"column ranges joined as they are", {{1, 1}, {3, 1}}, {}, kTab, false, "abc", "ac"},
      {"one field", {}, {{2, 1}}, kTab, false, "a\tb\tc", "b"},
      {"field ranges joined by the separator",
       {},
       {{1, 1}, {3, 1}},
       kTab,
       false,
       "a\tx\tbc",
       "a\tbc"},
      {"and the other line of the pair", {}, {{1, 1}, {3, 1}}, kTab, false, "ab\ty\tc", "ab\tc"},
      {"a missing field still joined", {}, {{1, 1}, {3, 1}}, kComma, false, "a,x", "a,"},
      {"an empty first piece", {}, {{5, 1}, {1, 1}}, kComma, false, "a,x", ",a"},
      {"BLANK pieces joined by a blank",
       {},
       {{1, 1}, {3, kToLast}},
       kBlank,
       false,
       " a b  c\td",
       "a c\td"},
      {"fields as the source", {{1, 1}}, {{2, 1}}, kTab, false, "a\tb", "b"},
      {"folded", {}, {}, kTab, true, "Hello, World[]{}", "HELLO, WORLD[]{}"},
      {"only ASCII letters fold", {}, {}, kTab, true, "\xe9@`\x7f", "\xe9@`\x7f"},
      {"folded field", {}, {{2, 1}}, kTab, true, "x\tMiXed\ty", "MIXED"},
      {"folded column ranges", {{1, 1}, {3, 1}}, {}, kTab, true, "abc", "AC"},
  };
  for (const Case& c : cases) {
    KeyCutter cutter(key_rule(c.columns, c.fields, c.separator, c.fold));
    EXPECT_EQ(cutter.cut(c.line), c.key) << c.what;
    // The buffers are reused: a second line, then the first again.
    cutter.cut(std::string(300, 'q'));
    EXPECT_EQ(cutter.cut(c.line), c.key) << c.what << " (again)";
  }
}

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
    EXPECT_EQ(column_piece("abcdef", {c.first, c.first + c.length - 1}), c.piece)
        << c.first << "," << c.length;
}

}  // namespace
}  // namespace siftone
