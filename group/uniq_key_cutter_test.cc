#include "group/uniq_key_cutter.h"

#include <gtest/gtest.h>

#include <string>

namespace siftone {
namespace {

UniqKey key(uint64_t fields, uint64_t chars, uint64_t check = UniqKey::kWhole, bool fold = false) {
  UniqKey k;
  k.skip_fields = fields;
  k.skip_chars = chars;
  k.check_chars = check;
  k.fold = fold;
  return k;
}

TEST(UniqKeyCutter, FieldsThenCharactersThenAtMostSoMany) {
  struct Case {
    std::string line;
    UniqKey rule;
    std::string key;
  } cases[] = {
      {"a b c", key(0, 0), "a b c"},
      {"a b c", key(1, 0), " b c"},  // the blanks before the next field stay
      {"  a  b", key(1, 0), "  b"},  // blanks before the first field are its own
      {"a\tb", key(1, 0), "\tb"},
      {"a\vb", key(1, 0), ""},     // a vertical tab is no blank
      {"a\rb", key(1, 0), ""},     // nor a carriage return
      {"a\nb", key(1, 0), "\nb"},  // a line feed is one (only NUL records hold it)
      {"a b c", key(2, 0), " c"},
      {"a b c", key(3, 0), ""},
      {"a b c", key(UINT64_MAX, 0), ""},
      {"   ", key(1, 0), ""},  // blanks alone are one field
      {"", key(1, 0), ""},
      {"abc", key(0, 1), "bc"},
      {"abc", key(0, 3), ""},
      {"abc", key(0, 9), ""},
      {"ab  c", key(1, 1), " c"},  // characters after the fields
      {"abcdef", key(0, 1, 2), "bc"},
      {"abcdef", key(0, 0, 0), ""},
      {"abcdef", key(0, 5, 4), "f"},
      {"x a b", key(1, 2, 1), " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UniqKeyCutter(c.rule).cut(c.line), c.key) << '"' << c.line << '"';
    // The padded form, with bytes after the line that are no part of it.
    for (const char after : {' ', 'x'}) {
      const std::string padded = c.line + std::string(kPadded, after);
      const std::string_view line(padded.data(), c.line.size());
      EXPECT_EQ(UniqKeyCutter(c.rule).cut_padded(line), c.key) << '"' << c.line << '"';
    }
  }
}

// Fields of every length around 16 bytes, blanks of every kind: the padded
// cut is the plain one.
TEST(UniqKeyCutter, PaddedCutOfFieldsOfEveryLength) {
  const std::string blanks[] = {" ", "\t", "\n", "  \t", std::string(20, ' ')};
  for (size_t lead = 0; lead < 3; ++lead) {
    for (size_t first = 0; first <= 40; ++first) {
      for (const std::string& between : blanks) {
        std::string line = std::string(lead, ' ') + std::string(first, 'a') + between + "b c";
        const std::string padded = line + std::string(kPadded, 'z');
        for (uint64_t fields = 1; fields <= 3; ++fields) {
          const UniqKeyCutter cutter(key(fields, 0));
          EXPECT_EQ(cutter.cut_padded(std::string_view(padded.data(), line.size())),
                    cutter.cut(line))
              << lead << " " << first << " " << fields;
        }
      }
    }
  }
}

TEST(UniqKeyCutter, SameBytesOrSameFoldedAsciiLetters) {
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
    const UniqKeyCutter cutter(key(0, 0, UniqKey::kWhole, c.fold));
    EXPECT_EQ(cutter.same(c.a, c.b), c.same) << c.a << " " << c.b;
    const std::string a = c.a + std::string(kPadded, 'a'), b = c.b + std::string(kPadded, 'B');
    EXPECT_EQ(cutter.same_padded_keys({a.data(), c.a.size()}, {b.data(), c.b.size()}), c.same)
        << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace siftone
