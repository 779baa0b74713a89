#include "search/line_filter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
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

// Lines laid out in one buffer as the line reader leaves them: each line
// followed by the bytes between it and the next (a line end, the blanks
// trimmed off), the last followed by padding.
struct Piece {
  std::string line, after;
};

class LaidOut {
 public:
  explicit LaidOut(const std::vector<Piece>& pieces) {
    std::vector<size_t> starts;
    for (const Piece& piece : pieces) {
      starts.push_back(buffer_.size());
      buffer_ += piece.line;
      buffer_ += piece.after;
    }
    buffer_.append(kPadded, '\0');
    for (size_t i = 0; i < pieces.size(); ++i) {
      lines_.emplace_back(buffer_.data() + starts[i], pieces[i].line.size());
    }
  }
  const std::vector<std::string_view>& lines() const { return lines_; }

 private:
  std::string buffer_;
  std::vector<std::string_view> lines_;
};

// keep_lines over the lines, as a string of '1' (kept) and '0'.
std::string kept_lines(LineFilter* filter, const std::vector<std::string_view>& lines) {
  std::vector<char> kept(lines.size() + 1, 2);  // one more, which must stay untouched
  filter->keep_lines(lines.data(), lines.size(), reinterpret_cast<bool*>(kept.data()));
  std::string shown;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(kept[i] == 0 || kept[i] == 1);
    shown += kept[i] != 0 ? '1' : '0';
  }
  EXPECT_EQ(kept[lines.size()], 2);
  return shown;
}

// keep line by line, in the same form.
std::string kept_one_by_one(LineFilter* filter, const std::vector<std::string_view>& lines) {
  std::string shown;
  for (std::string_view line : lines) shown += filter->keep(line) ? '1' : '0';
  return shown;
}

TEST(SearchFilter, KeepsLinesOfABufferAsLineByLine) {
  struct Case {
    std::vector<Word> words;
    bool ignore_case, invert;
    std::vector<Piece> pieces;
    std::string kept;
  };
  const std::vector<Word> hotel = {"hotel"};
  const std::vector<Word> abab = {"abab"};
  const std::string crlf = "\r\n";
  const Case cases[] = {
      // At the first and the last byte of a line, of the first and the last line.
      {hotel,
       false,
       false,
       {{"hotel..", crlf}, {"..hotel", crlf}, {"hote", crlf}, {"hotel", ""}},
       "1101"},
      {hotel, false, false, {{"hotel", crlf}, {"x", crlf}, {"hotel", crlf}}, "101"},
      // Across a line end, and across lines with nothing between them.
      {hotel, false, false, {{"xxhot", crlf}, {"elxx", crlf}}, "00"},
      {hotel, false, false, {{"xxhot", ""}, {"elxx", ""}}, "00"},
      {{"'ot\r\nel"}, false, false, {{"xxhot", crlf}, {"elxx", crlf}}, "00"},
      // In the bytes between lines only.
      {hotel, false, false, {{"x", "hotel\r\n"}, {"y", crlf}}, "00"},
      {hotel, false, false, {{"x", "hotel\r\n"}, {"", ""}}, "00"},
      {hotel, false, true, {{"x", "hotel\r\n"}, {"hotel", ""}, {"", ""}}, "101"},
      // A word ending in a blank before blanks that were trimmed off.
      {{"'ABC "}, false, false, {{"xxABC", "   \r\n"}, {"ABC yy", crlf}}, "01"},
      {{"'ABC "}, true, false, {{"xxabc", "   \r\n"}, {"abc", "  \r\n"}, {"aBc ", crlf}}, "001"},
      // An occurrence across a line end, and one that begins inside it.
      {abab, false, false, {{"xab", ""}, {"abab", ""}}, "01"},
      {abab, false, false, {{"xab", ""}, {"abxx", ""}}, "00"},
      {abab, false, true, {{"xab", ""}, {"abxx", ""}}, "11"},
      {{"NOT", "abab"}, false, false, {{"xab", ""}, {"abab", ""}, {"xx", ""}}, "101"},
      {{"'aa\naa"},
       false,
       false,
       {{"aa", "\n"}, {"aa\naa", "\n"}, {"a", "\n"}, {"aa\naa", ""}},
       "0101"},
      // Empty lines, and a word longer than every line.
      {hotel, false, false, {{"", crlf}, {"", crlf}, {"hotel", crlf}, {"", ""}}, "0010"},
      {{"NOT", "hotel"}, false, false, {{"", crlf}, {"hotel", ""}, {"", ""}}, "101"},
      {{"hotelhotel"}, false, false, {{"hotel", "hotel"}, {"hotel", ""}}, "00"},
      {{"hotelhotel"}, false, true, {{"hotel", "hotel"}, {"hotelhotel", ""}}, "10"},
      // /I folds letters only; the rest matches exactly.
      {hotel, true, false, {{"HoTeL", crlf}, {"hotel", crlf}, {"h0tel", crlf}}, "110"},
      {hotel, false, false, {{"HoTeL", crlf}, {"hotel", crlf}}, "01"},
      {{"a@b"}, true, false, {{"A`B", crlf}, {"A@B", crlf}}, "01"},
      // /V, NOT and XOR, whose value without any word is true.
      {hotel, false, true, {{"hotel", crlf}, {"motel", crlf}}, "01"},
      {{"NOT", "hotel"}, false, true, {{"hotel", crlf}, {"motel", crlf}}, "10"},
      {{"hotel", "XOR", "garden"},
       false,
       false,
       {{"hotel garden", crlf}, {"garden", crlf}, {"hotel", crlf}, {"none", crlf}},
       "0110"},
      {{"NOT", "hotel", "XOR", "garden"},
       false,
       false,
       {{"hotel garden", crlf}, {"garden", crlf}, {"hotel", crlf}, {"none", crlf}},
       "1001"},
      // Words tied to a column.
      {{"abc", "3"}, false, false, {{"xxabc", crlf}, {"abcxx", crlf}, {"xabc", crlf}}, "100"},
      {{"NOT", "abc", "3"}, false, false, {{"xxabc", crlf}, {"abcxx", crlf}, {"xx", crlf}}, "011"},
      {{"abc", "3", "OR", "hotel"},
       true,
       false,
       {{"xxABC", crlf}, {"abc hotel", crlf}, {"xabc", crlf}, {"HOTEL", crlf}},
       "1101"},
      {{"abc", "3", "AND", "abc"}, false, false, {{"xxabc", crlf}, {"abcxx", crlf}}, "10"},
      // Several words, one of them twice.
      {{"(", "hotel", "OR", "garden", ")", "AND", "NOT", "abc"},
       false,
       false,
       {{"hotel", crlf}, {"garden abc", crlf}, {"abc", crlf}, {"x garden", crlf}, {"", crlf}},
       "10010"},
      {{"hotel", "AND", "hotel"}, false, false, {{"hotel", crlf}, {"x", crlf}}, "10"},
      {{"hotel", "AND", "garden"},
       false,
       false,
       {{"hotel", crlf}, {"garden", crlf}, {"gardenhotel", crlf}},
       "001"},
  };
  for (const Case& c : cases) {
    Expression e;
    ASSERT_EQ(compile(&e, c.words, false, c.ignore_case), "");
    LineFilter filter(e, c.ignore_case, c.invert);
    const LaidOut laid_out(c.pieces);
    const std::string one_by_one = kept_one_by_one(&filter, laid_out.lines());
    EXPECT_EQ(one_by_one, c.kept) << c.words[0].text << " /I=" << c.ignore_case;
    EXPECT_EQ(kept_lines(&filter, laid_out.lines()), one_by_one)
        << c.words[0].text << " /I=" << c.ignore_case << " /V=" << c.invert;
  }
}

TEST(SearchFilter, KeepsNoLinesOfAnEmptyList) {
  Expression e;
  ASSERT_EQ(compile(&e, {"NOT", "hotel"}, false, false), "");
  LineFilter filter(e, false, false);
  bool untouched = false;
  filter.keep_lines(nullptr, 0, &untouched);
  EXPECT_FALSE(untouched);
}

TEST(SearchFilter, KeepsLinesOfABufferLikeKeepOnRandomInput) {
  // Many small expressions over a small alphabet, on lines with line ends,
  // trimmed blanks or nothing between them: near-misses, occurrences
  // across line ends and inside the bytes between lines are common.
  uint32_t seed = 4242;
  auto below = [&seed](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 16) & 0x7fff) % n;
  };
  auto text = [&](std::string_view alphabet, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[below(alphabet.size())];
    return s;
  };
  const std::string gaps[] = {"", "\r\n", " \r\n", "  \n", "\n", "a", "b\r"};
  std::vector<Word> words;
  auto add_word = [&] {
    std::string quoted = "'";
    quoted += text("abB \n", 1 + below(4));
    words.emplace_back(quoted.c_str());
    if (below(4) == 0) words.emplace_back(std::to_string(1 + below(6)).c_str());
  };
  const char* const operators[] = {"AND", "OR", "XOR"};
  // A word, NOT a word, a group or NOT a group; "(" may not follow "(",
  // nor ")" follow ")".
  std::function<void(int, bool, bool)> add_term = [&](int depth, bool open_first, bool close_last) {
    size_t pick = depth > 2 ? below(2) : below(4);
    if (pick == 2 && !open_first) pick = 3;
    if (pick >= 2 && !close_last) pick -= 2;
    if (pick % 2 == 1) words.emplace_back("NOT");
    if (pick < 2) {
      add_word();
      return;
    }
    words.emplace_back("(");
    add_term(depth + 1, false, true);
    for (size_t more = below(2); more > 0; --more) {
      words.emplace_back(operators[below(3)]);
      add_term(depth + 1, true, true);
    }
    words.emplace_back(operators[below(3)]);
    add_term(depth + 1, true, false);
    words.emplace_back(")");
  };
  for (int round = 0; round < 1500; ++round) {
    words.clear();
    add_term(0, true, true);
    for (size_t more = below(3); more > 0; --more) {
      words.emplace_back(operators[below(3)]);
      add_term(0, true, true);
    }
    const bool ignore_case = below(2) == 0;
    const bool invert = below(3) == 0;
    Expression e;
    std::string listed;
    for (const Word& w : words) listed += w.text + "|";
    ASSERT_EQ(compile(&e, words, false, ignore_case), "") << listed;
    LineFilter filter(e, ignore_case, invert);
    std::vector<Piece> pieces(below(12));
    for (Piece& piece : pieces) {
      piece.line = text("abAB \n", below(4) == 0 ? below(40) : below(8));
      piece.after = gaps[below(std::size(gaps))];
    }
    const LaidOut laid_out(pieces);
    EXPECT_EQ(kept_lines(&filter, laid_out.lines()), kept_one_by_one(&filter, laid_out.lines()))
        << listed << " /I=" << ignore_case << " /V=" << invert;
  }
}

TEST(SearchFilter, KeepsLinesOfABufferAgainstWordsOfAHundredThousandBytes) {
  // Words of 100,000 bytes over a megabyte of "a" cut into lines: a search
  // that began again after each occurrence that crosses a line end would
  // compare about 10^10 bytes.
  const std::vector<std::string> words = {std::string(100000, 'a'),
                                          std::string(50000, 'a') + 'b' + std::string(49999, 'a')};
  for (size_t line_size : {size_t{10}, size_t{99999}, size_t{100000}, size_t{250000}}) {
    std::vector<Piece> pieces;
    for (size_t at = 0; at < 1000000; at += line_size + 1) {
      pieces.push_back({std::string(line_size, 'a'), "a"});
    }
    const LaidOut laid_out(pieces);
    for (const std::string& word : words) {
      Expression e;
      Message message;
      ASSERT_TRUE(e.take_word(word, upper(word), true, &message));
      for (bool ignore_case : {false, true}) {
        LineFilter filter(e, ignore_case, false);
        EXPECT_EQ(kept_lines(&filter, laid_out.lines()), kept_one_by_one(&filter, laid_out.lines()))
            << "lines of " << line_size << ", word of " << word.size();
      }
    }
  }
}

}  // namespace
}  // namespace siftone::search
