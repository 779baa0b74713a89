#include "search/line_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "search/expression.h"
#include "search/testing.h"

namespace siftone::search {
namespace {

using testing::compile;
using testing::upper;
using testing::Word;

TEST(SearchFilter, TestsLines) {
  struct Case {
    std::vector<Word> words;
    bool ignore_case, invert;
    std::string line;
    bool kept;
  };
  const std::vector<Word> bugs = {"'Bugs Bunny", "12"};
  const std::vector<Word> looney = {"(", "Elmer", "OR", "Daffy", ")", "AND", "'Marvin Martian"};
  const std::vector<Word> a_and_b = {"A", "AND", "B"};
  const Case cases[] = {
      // A column: the word must begin exactly there.
      {bugs, false, false, "12345678901Bugs Bunny", true},
      {bugs, false, false, "123456789Bugs Bunny", false},
      {bugs, false, false, "12345678901BUGS BUNNY", false},
      {bugs, true, false, "12345678901BUGS BUNNY", true},
      {bugs, true, false, "12345678901bugs bunny and more", true},
      // A column beyond the end, or a word cut off by the end.
      {bugs, false, false, "12345678901Bugs Bunn", false},
      {bugs, false, false, "12345678901", false},
      {bugs, false, false, "short", false},
      {{"A", "1"}, false, false, "AB", true},
      {{"B", "2"}, false, false, "AB", true},
      {{"B", "3"}, false, false, "AB", false},
      {{"A", "2147483647"}, false, false, "A", false},
      // A column of 0 means anywhere.
      {{"B", "0"}, false, false, "AB", true},
      // The worked examples of the evaluation.
      {looney, true, false, "Daffy met marvin martian", true},
      {looney, true, false, "Elmer alone", false},
      {looney, true, true, "Elmer alone", true},
      {looney, false, false, "Daffy met marvin martian", false},
      {looney, false, false, "Elmer meets Marvin Martian", true},
      // /V turns the whole result.
      {a_and_b, false, true, "only A", true},
      {a_and_b, false, true, "A and B", false},
      {a_and_b, false, false, "A and B", true},
      {{"A", "XOR", "B"}, false, false, "A and B", false},
      {{"A", "XOR", "B"}, false, false, "just B", true},
      {{"A", "OR", "B"}, false, false, "neither", false},
      // An empty line: every string item is false.
      {{"NOT", "A"}, false, false, "", true},
      {{"A"}, false, false, "", false},
      {{"A"}, true, false, "", false},
      {{"A"}, false, true, "", true},
      // A word that ends in a blank matches only where a blank follows.
      {{"'ABC "}, false, false, "xxABC", false},
      {{"'ABC "}, false, false, "xxABC yy", true},
      {{"'ABC ", "3"}, false, false, "xxABC yy", true},
      {{"'ABC ", "3"}, false, false, "xxABC", false},
      // Accented letters are not folded; other bytes match exactly.
      {{"'\xc9T\xc9"}, true, false, "\xe9t\xe9", false},
      {{"'\xc9T\xc9"}, true, false, "\xc9t\xc9", true},
      {{"'\xe9t\xe9"}, true, false, "\xe9T\xe9", true},
      {{"[a]"}, true, false, "{A}", false},
      // Case-sensitive by default.
      {{"abc"}, false, false, "ABC", false},
      // Words longer than 30 characters are matched on their whole text.
      {{"abcdefghijklmnopqrstuvwxyz0123456789"},
       false,
       false,
       "--abcdefghijklmnopqrstuvwxyz0123456789--",
       true},
      {{"abcdefghijklmnopqrstuvwxyz0123456789"},
       false,
       false,
       "--abcdefghijklmnopqrstuvwxyz0123--",
       false},
      {{"abcdefghijklmnopqrstuvwxyz0123456789", "3"},
       false,
       false,
       "--abcdefghijklmnopqrstuvwxyz0123456789",
       true},
      {{"abcdefghijklmnopqrstuvwxyz0123456789", "3"},
       false,
       false,
       "--abcdefghijklmnopqrstuvwxyz012345678",
       false},
      // Bytes beyond ASCII and NULs inside a line are ordinary bytes.
      {{"b"}, false, false, std::string("a\0b", 3), true},
  };
  for (const Case& c : cases) {
    Expression e;
    ASSERT_EQ(compile(&e, c.words, false, c.ignore_case), "");
    LineFilter filter(e, c.ignore_case, c.invert);
    EXPECT_EQ(filter.keep(c.line), c.kept)
        << c.words[0].text << " on \"" << c.line << "\" /I=" << c.ignore_case << " /V=" << c.invert;
  }
}

TEST(SearchFilter, EmptyTableKeepsEveryLine) {
  for (const std::vector<Word>& words : {std::vector<Word>{}, std::vector<Word>{"NOT"}}) {
    for (bool ignore_case : {false, true}) {
      for (bool invert : {false, true}) {
        Expression e;
        ASSERT_EQ(compile(&e, words, false, ignore_case), "");
        LineFilter filter(e, ignore_case, invert);
        EXPECT_TRUE(filter.keep("anything"));
        EXPECT_TRUE(filter.keep(""));
      }
    }
  }
}

TEST(SearchFilter, ReusesItsBuffersAcrossLines) {
  // Lines of changing length, folded into the same buffer: a long line's
  // leftovers must not make a shorter line match.
  Expression e;
  ASSERT_EQ(compile(&e, {"xyz"}, false, true), "");
  LineFilter filter(e, true, false);
  EXPECT_TRUE(filter.keep("aaaaaaaaaaaaaaaaaaaaxyz"));
  EXPECT_FALSE(filter.keep("aaaa"));
  EXPECT_FALSE(filter.keep("aaaaaaaaaaaaaaaaaaaaxy"));
  EXPECT_TRUE(filter.keep("XyZ"));
}

TEST(SearchFilter, FoldsItemsWhenFinishDidNot) {
  Expression e;
  ASSERT_EQ(compile(&e, {"Elmer"}, false, false), "");
  LineFilter filter(e, true, false);
  EXPECT_TRUE(filter.keep("hello ELMER"));
  EXPECT_TRUE(filter.keep("hello elmer"));
}

TEST(SearchFilter, FindsWordsAnywhereLikeAPlainSearch) {
  // Small alphabets make near-misses, repeats and overlaps common; every
  // word length takes the search path it would take in real use, and lines
  // up to 80 bytes cover several 16-position windows and the last,
  // overlapping one.
  const std::string alphabet = "abA ";
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  auto text = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[next() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    const std::string word = text(1 + next() % 20);
    Expression e;
    Message message;
    ASSERT_TRUE(e.take_word(word, upper(word), true, &message));
    for (bool ignore_case : {false, true}) {
      LineFilter filter(e, ignore_case, false);
      const std::string needle = ignore_case ? upper(word) : word;
      for (int k = 0; k < 20; ++k) {
        const std::string line = text(next() % 80);
        const std::string hay = ignore_case ? upper(line) : line;
        EXPECT_EQ(filter.keep(line), hay.find(needle) != std::string::npos)
            << "\"" << word << "\" in \"" << line << "\" /I=" << ignore_case;
      }
    }
  }
}

}  // namespace
}  // namespace siftone::search
