#include "search/word_finder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace siftone::search {
namespace {

// The plain search that WordFinder must agree with: both sides folded
// (letters a to z only), every position tried.
std::string fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

bool plain_stands_at(std::string_view word, std::string_view line, size_t start, bool ignore_case) {
  if (start > line.size() || word.size() > line.size() - start) return false;
  const std::string_view piece = line.substr(start, word.size());
  return ignore_case ? fold(piece) == fold(word) : piece == word;
}

// Where the word first occurs, WordFinder::kNowhere when it does not.
size_t plain_find(std::string_view word, std::string_view line, bool ignore_case) {
  const size_t found = ignore_case ? fold(line).find(fold(word)) : line.find(word);
  return found == std::string::npos ? WordFinder::kNowhere : found;
}

constexpr WordFinder::Scan kScans[] = {WordFinder::Scan::kFast, WordFinder::Scan::kPortable,
                                       WordFinder::Scan::kTwoWay};

// A fixed sequence of numbers, the same on every run.
class Numbers {
 public:
  uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  size_t below(size_t n) { return next() % n; }

 private:
  uint64_t state_ = 20260101;
};

TEST(WordFinder, FoldsOnlyLettersUnderIgnoreCase) {
  struct Case {
    std::string word, line;
    bool ignore_case, found;
  };
  // Words of 1, 2 and more than 16 bytes take every path of the compare.
  // A word of "a" around one other byte, in a long line of "a", is a
  // candidate at almost every position: the scans soon hand the line over
  // to the Two-Way search, which must still find the word at the last
  // position of the line, and only there.
  const std::string long_word = "Hotel@Garden`Hill[Mill]{Dock}^~";
  std::string long_swapped = "xxhOTEL@gARDEN`hILL[mILL]{dOCK}^~";
  const std::string dense_word = std::string(20, 'a') + '@' + std::string(20, 'a');
  const std::string dense_line = std::string(1000, 'a') + '@' + std::string(20, 'a');
  const Case cases[] = {
      {"@", "`", true, false},
      {"`", "@", true, false},
      {"[", "{", true, false},
      {"]", "}", true, false},
      {"^", "~", true, false},
      {"\xc9", "\xe9", true, false},
      {"a", "A", true, true},
      {"Z", "z", true, true},
      {"a", "A", false, false},
      {"@x", "`X", true, false},
      {"x@", "X`", true, false},
      {"a@b", "A`B", true, false},
      {"a@b", "A@B", true, true},
      {long_word, long_swapped, true, true},
      {long_word, long_swapped, false, false},
      {long_word, "xx" + long_word, false, true},
      {long_word, "xxhOTEL`gARDEN`hILL[mILL]{dOCK}^~", true, false},
      {long_word, "xxhOTEL@gARDEN`hILL{mILL]{dOCK}^~", true, false},
      {long_word, "xxhOTEL@gARDEN`hILL[mILL]{dOCK}^^", true, false},
      {dense_word, dense_line, false, true},
      {fold(dense_word), dense_line, true, true},
      {fold(dense_word), dense_line, false, false},
      {dense_word, std::string(1000, 'a') + '`' + std::string(20, 'a'), true, false},
  };
  for (const Case& c : cases) {
    for (WordFinder::Scan scan : kScans) {
      const WordFinder finder(c.word, c.ignore_case, scan);
      EXPECT_EQ(finder.occurs(c.line), c.found)
          << "\"" << c.word << "\" in \"" << c.line << "\" /I=" << c.ignore_case << " scan "
          << static_cast<int>(scan);
      const size_t at = c.line.size() - c.word.size();
      EXPECT_EQ(finder.stands_at(c.line, at), c.found)
          << "\"" << c.word << "\" at the end of \"" << c.line << "\" scan "
          << static_cast<int>(scan);
    }
  }
}

TEST(WordFinder, AgreesWithAPlainSearch) {
  // Small alphabets make near-misses, repeats, periodic words and overlaps
  // common; '@' and '`' differ in the case bit alone. Lines from empty to
  // several blocks of 64 positions; words from 1 byte to longer than the
  // line; half of the words are cut from the line, so that they are found.
  const std::string alphabets[] = {"ab", "aA@`", "abc ", "aAbB[{", "a"};
  Numbers numbers;
  for (const std::string& alphabet : alphabets) {
    auto text = [&](size_t n) {
      std::string s;
      for (size_t i = 0; i < n; ++i) s += alphabet[numbers.below(alphabet.size())];
      return s;
    };
    for (int round = 0; round < 400; ++round) {
      const size_t line_size = numbers.below(4) == 0 ? numbers.below(400) : numbers.below(90);
      const std::string line = text(line_size);
      size_t word_size = 1 + (numbers.below(3) == 0 ? numbers.below(120) : numbers.below(20));
      std::string word;
      if (numbers.below(2) == 0 && word_size <= line.size()) {
        word = line.substr(numbers.below(line.size() - word_size + 1), word_size);
        if (numbers.below(2) == 0) word[numbers.below(word.size())] ^= 0x20;
      } else {
        word = text(word_size);
      }
      const size_t starts[] = {0, numbers.below(line.size() + 1), line.size(), line.size() + 3};
      for (bool ignore_case : {false, true}) {
        const size_t expected = plain_find(word, line, ignore_case);
        for (WordFinder::Scan scan : kScans) {
          const WordFinder finder(word, ignore_case, scan);
          EXPECT_EQ(finder.find(line), expected)
              << "\"" << word << "\" in \"" << line << "\" /I=" << ignore_case << " scan "
              << static_cast<int>(scan);
          EXPECT_EQ(finder.occurs(line), expected != WordFinder::kNowhere)
              << "\"" << word << "\" in \"" << line << "\" /I=" << ignore_case << " scan "
              << static_cast<int>(scan);
          for (size_t start : starts) {
            EXPECT_EQ(finder.stands_at(line, start),
                      plain_stands_at(word, line, start, ignore_case))
                << "\"" << word << "\" at " << start << " of \"" << line << "\" /I=" << ignore_case
                << " scan " << static_cast<int>(scan);
          }
        }
      }
    }
  }
}

TEST(WordFinder, StaysRightWhenCandidatesAreDense) {
  // Lines of "a" with a few "b", and words of "a" with one "b" inside:
  // almost every position is a candidate, so the scans soon hand the rest
  // of the line to the Two-Way search, which must still find a match that
  // lies beyond the point where it took over.
  Numbers numbers;
  for (int round = 0; round < 60; ++round) {
    const size_t before = numbers.below(300), after = numbers.below(300);
    std::string word = std::string(before, 'a') + 'b' + std::string(after, 'a');
    std::string line(500 + numbers.below(2500), 'a');
    const size_t where = numbers.below(line.size());
    if (numbers.below(3) != 0) {
      line[where] = 'b';  // found when the word fits around it
    }
    if (numbers.below(4) == 0) line[numbers.below(line.size())] = 'b';
    if (round % 2 == 1) {
      word = fold(word);
      line[numbers.below(line.size())] = '`';
    }
    for (bool ignore_case : {false, true}) {
      const size_t expected = plain_find(word, line, ignore_case);
      for (WordFinder::Scan scan : kScans) {
        EXPECT_EQ(WordFinder(word, ignore_case, scan).find(line), expected)
            << "word " << before << "+b+" << after << ", line of " << line.size() << " with b at "
            << where << " /I=" << ignore_case << " scan " << static_cast<int>(scan);
      }
    }
  }
}

TEST(WordFinder, FindsTheWordAnywhereAfterTheScanGivesUp) {
  // The word at every offset of a line of "a": wherever the scan hands
  // over to the Two-Way search, some offset lies just after that point.
  for (size_t len : {size_t{2}, size_t{3}, size_t{40}, size_t{300}}) {
    const std::string word = std::string(len / 2, 'a') + 'b' + std::string(len - len / 2 - 1, 'a');
    for (size_t offset = 0; offset < 400; ++offset) {
      const std::string line = std::string(offset, 'a') + word + std::string(200, 'a');
      for (WordFinder::Scan scan : kScans) {
        for (bool ignore_case : {false, true}) {
          EXPECT_EQ(WordFinder(word, ignore_case, scan).find(line), offset)
              << "word of " << len << " at " << offset << " scan " << static_cast<int>(scan);
        }
      }
    }
  }
}

TEST(WordFinder, FindsAWordOfAHundredThousandLetters) {
  // A megabyte of "a": a plain search would compare about 10^11 bytes.
  std::string line(1000000, 'a');
  const std::string all_a(100000, 'a');
  const std::string b_inside = std::string(50000, 'a') + 'b' + std::string(49999, 'a');
  const std::string b_near_end = std::string(99998, 'a') + "ba";
  for (WordFinder::Scan scan : kScans) {
    for (bool ignore_case : {false, true}) {
      EXPECT_EQ(WordFinder(all_a, ignore_case, scan).find(line), 0u);
      EXPECT_FALSE(WordFinder(b_inside, ignore_case, scan).occurs(line));
      EXPECT_FALSE(WordFinder(b_near_end, ignore_case, scan).occurs(line));
    }
  }
  line[700000] = 'B';
  for (WordFinder::Scan scan : kScans) {
    EXPECT_EQ(WordFinder(b_inside, true, scan).find(line), 650000u);
    EXPECT_FALSE(WordFinder(b_inside, false, scan).occurs(line));
    EXPECT_TRUE(WordFinder(b_near_end, true, scan).occurs(line));
    EXPECT_TRUE(WordFinder(b_inside, true, scan).stands_at(line, 650000));
    EXPECT_FALSE(WordFinder(b_inside, true, scan).stands_at(line, 650001));
  }
}

}  // namespace
}  // namespace siftone::search
