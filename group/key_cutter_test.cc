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

// The skip rule's key: so many fields, then characters, skipped, at most
// `check` characters taken.
KeySpec skipped(uint64_t fields, uint64_t chars, uint64_t check = SkipRule::kWhole,
                bool fold = false) {
  KeySpec k;
  k.source = KeySpec::Source::kSkipped;
  k.skip = {fields, chars, check};
  k.fold = fold;
  return k;
}

TEST(KeyCutter, SkipRuleFieldsThenCharactersThenAtMostSoMany) {
  struct Case {
    std::string line;
    KeySpec rule;
    std::string key;
  } cases[] = {
      {"a b c", skipped(0, 0), "a b c"},
      {"a b c", skipped(1, 0), " b c"},  // the blanks before the next field stay
      {"  a  b", skipped(1, 0), "  b"},  // blanks before the first field are its own
      {"a\tb", skipped(1, 0), "\tb"},
      {"a\vb", skipped(1, 0), ""},     // a vertical tab is no blank
      {"a\rb", skipped(1, 0), ""},     // nor a carriage return
      {"a\nb", skipped(1, 0), "\nb"},  // a line feed is one (only NUL records hold it)
      {"a b c", skipped(2, 0), " c"},
      {"a b c", skipped(3, 0), ""},
      {"a b c", skipped(UINT64_MAX, 0), ""},
      {"   ", skipped(1, 0), ""},  // blanks alone are one field
      {"", skipped(1, 0), ""},
      {"abc", skipped(0, 1), "bc"},
      {"abc", skipped(0, 3), ""},
      {"abc", skipped(0, 9), ""},
      {"ab  c", skipped(1, 1), " c"},  // characters after the fields
      {"abcdef", skipped(0, 1, 2), "bc"},
      {"abcdef", skipped(0, 0, 0), ""},
      {"abcdef", skipped(0, 5, 4), "f"},
      {"x a b", skipped(1, 2, 1), " "},
  };
  for (const Case& c : cases) {
    KeyCutter cutter(c.rule);
    EXPECT_EQ(cutter.pieces().piece(c.line), c.key) << '"' << c.line << '"';
    EXPECT_EQ(cutter.cut(c.line), c.key) << '"' << c.line << '"';
    // The padded form, with bytes after the line that are no part of it.
    for (const char after : {' ', 'x'}) {
      const std::string padded = c.line + std::string(kPadded, after);
      const std::string_view line(padded.data(), c.line.size());
      EXPECT_EQ(cutter.pieces().piece_padded(line), c.key) << '"' << c.line << '"';
    }
  }
}

// Fields of every length around 16 bytes, blanks of every kind: the padded
// cut is the plain one.
TEST(KeyCutter, SkipRulePaddedPieceOfFieldsOfEveryLength) {
  const std::string blanks[] = {" ", "\t", "\n", "  \t", std::string(20, ' ')};
  for (size_t lead = 0; lead < 3; ++lead) {
    for (size_t first = 0; first <= 40; ++first) {
      for (const std::string& between : blanks) {
        std::string line = std::string(lead, ' ') + std::string(first, 'a') + between + "b c";
        const std::string padded = line + std::string(kPadded, 'z');
        for (uint64_t fields = 1; fields <= 3; ++fields) {
          const KeyCutter cutter(skipped(fields, 0));
          EXPECT_EQ(cutter.pieces().piece_padded(std::string_view(padded.data(), line.size())),
                    cutter.pieces().piece(line))
              << lead << " " << first << " " << fields;
        }
      }
    }
  }
}

TEST(KeyCutter, SamePiecesSameBytesOrSameFoldedAsciiLetters) {
  struct Case {
    std::string a, b;
    bool fold, same;
  } cases[] = {
      {"abc", "abc", false, true},
      {"abc", "ABC", false, false},
      {"abc", "ABC", true, true},
      {"aBc", "AbC", true, true},
      {"abc", "abcd", true, false},
      {"[", "{", true, false},
      {"@", "`", true, false},
      {"\xe4", "\xc4", true, false},  // no letters past ASCII
      {"", "", false, true},
      {"z", "Z", true, true},
      {std::string(40, 'q'), std::string(40, 'Q'), true, true},
      {std::string(40, 'q') + "x", std::string(40, 'Q') + "y", true, false},
      {std::string(17, 'a') + "{", std::string(17, 'A') + "[", true, false},
  };
  for (const Case& c : cases) {
    KeyCutter cutter(skipped(0, 0, SkipRule::kWhole, c.fold));
    EXPECT_EQ(cutter.pieces().same(c.a, c.b), c.same) << c.a << " " << c.b;
    // The folded keys that cut() gives compare as the pieces do.
    const std::string a_key(cutter.cut(c.a));
    EXPECT_EQ(a_key == cutter.cut(c.b), c.same) << c.a << " " << c.b;
    const std::string a = c.a + std::string(kPadded, 'a'), b = c.b + std::string(kPadded, 'B');
    EXPECT_EQ(cutter.pieces().same_padded({a.data(), c.a.size()}, {b.data(), c.b.size()}), c.same)
        << c.a << " " << c.b;
  }
}

// Only the skip rule with nothing skipped and nothing folded takes the
// whole line.
TEST(KeyCutter, WholeLineOnlyWithNothingSkippedOrFolded) {
  EXPECT_TRUE(KeyCutter(skipped(0, 0)).whole_line());
  EXPECT_TRUE(KeyCutter(skipped(0, 0)).pieces().whole_line());
  for (const KeySpec& rule :
       {skipped(1, 0), skipped(0, 1), skipped(0, 0, 5), skipped(0, 0, SkipRule::kWhole, true)}) {
    EXPECT_FALSE(KeyCutter(rule).whole_line());
    EXPECT_FALSE(KeyCutter(rule).pieces().whole_line());
  }
  KeySpec columns;
  columns.ranges = {{1, INT64_MAX}};
  EXPECT_FALSE(KeyCutter(columns).whole_line());
}

}  // namespace
}  // namespace siftone
