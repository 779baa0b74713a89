#include "search/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace siftone::search {
namespace {

// One expression word; a leading '\'' in the test text marks it as quoted
// on the command line (the mark is not part of the word).
struct Word {
  std::string text;
  bool quoted;
  Word(const char* t) : text(t), quoted(false) {  // NOLINT: table shorthand
    if (!text.empty() && text[0] == '\'') {
      text.erase(0, 1);
      quoted = true;
    }
  }
};

std::string upper(std::string_view word) {
  std::string u(word);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

// Feeds the words, then finishes; returns the first message ("" when the
// expression is accepted).
std::string compile(Expression* e, const std::vector<Word>& words,
                    bool debug = false, bool fold = false,
                    std::string* listing = nullptr) {
  std::string message;
  for (const Word& w : words) {
    if (!e->take_word(w.text, upper(w.text), w.quoted, &message)) {
      return message;
    }
  }
  std::string ignored;
  if (!e->finish(debug, fold, listing ? listing : &ignored, &message)) {
    return message;
  }
  return "";
}

// An entry as a row: the text is the whole search word, "" for operators.
struct Row {
  std::string word;
  int Len, Pos, Op1, Op2, Cond;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{\"" << r.word << "\", " << r.Len << ", " << r.Pos << ", "
            << r.Op1 << ", " << r.Op2 << ", " << r.Cond << "}";
}

std::vector<Row> rows(const Expression& e) {
  std::vector<Row> out;
  for (const Item& i : e.items()) {
    out.push_back({i.word, i.Len, i.Pos, i.Op1, i.Op2, i.Cond});
  }
  return out;
}

TEST(SearchCompiler, BuildsItemTables) {
  struct Case {
    std::vector<Word> words;
    std::vector<Row> table;
  };
  const Case cases[] = {
      // The three worked examples.
      {{"'Bugs Bunny", "12"}, {{"Bugs Bunny", 10, 12, 0, 0, 0}}},
      {{"(", "Elmer", "OR", "Daffy", ")", "AND", "'Marvin Martian"},
       {{"Elmer", 5, 0, 0, 0, 0},
        {"Daffy", 5, 0, 0, 0, 0},
        {"", 0, 0, 1, 2, 4},
        {"Marvin Martian", 14, 0, 0, 0, 0},
        {"", 0, 0, 3, 4, 3}}},
      {{"(", "A", "OR", "B", ")", "AND", "(", "C", "OR", "D", ")", "OR", "E"},
       {{"A", 1, 0, 0, 0, 0},
        {"B", 1, 0, 0, 0, 0},
        {"", 0, 0, 1, 2, 4},
        {"C", 1, 0, 0, 0, 0},
        {"D", 1, 0, 0, 0, 0},
        {"", 0, 0, 4, 5, 4},
        {"", 0, 0, 3, 6, 3},
        {"E", 1, 0, 0, 0, 0},
        {"", 0, 0, 7, 8, 4}}},
      // NOT binds to the one operand after it, also as the first word.
      {{"NOT", "A"}, {{"A", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 0, 6}}},
      {{"NOT", "(", "A", "OR", "B", ")"},
       {{"A", 1, 0, 0, 0, 0},
        {"B", 1, 0, 0, 0, 0},
        {"", 0, 0, 1, 2, 4},
        {"", 0, 0, 3, 0, 6}}},
      {{"A", "AND", "NOT", "B"},
       {{"A", 1, 0, 0, 0, 0},
        {"B", 1, 0, 0, 0, 0},
        {"", 0, 0, 2, 0, 6},
        {"", 0, 0, 1, 3, 3}}},
      // The column belongs to the string, not to the entry made after it.
      {{"A", "AND", "B", "12"},
       {{"A", 1, 0, 0, 0, 0}, {"B", 1, 12, 0, 0, 0}, {"", 0, 0, 1, 2, 3}}},
      // Equal precedence, left to right.
      {{"A", "OR", "B", "AND", "C"},
       {{"A", 1, 0, 0, 0, 0},
        {"B", 1, 0, 0, 0, 0},
        {"", 0, 0, 1, 2, 4},
        {"C", 1, 0, 0, 0, 0},
        {"", 0, 0, 3, 4, 3}}},
      {{"A", "XOR", "NOT", "(", "B", ")"},
       {{"A", 1, 0, 0, 0, 0},
        {"B", 1, 0, 0, 0, 0},
        {"", 0, 0, 2, 0, 6},
        {"", 0, 0, 1, 3, 5}}},
      // An expression of only NOT leaves no entry.
      {{"NOT"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Expression e;
    EXPECT_EQ(compile(&e, c.words), "");
    EXPECT_EQ(rows(e), c.table)
        << "first word " << (c.words.empty() ? "" : c.words[0].text);
  }
}

TEST(SearchCompiler, ClassifiesWords) {
  struct Case {
    std::vector<Word> words;
    std::vector<Row> table;
  };
  const Case cases[] = {
      // A first word other than NOT is a search string, keyword or not.
      {{"AND", "OR", "B"},
       {{"AND", 3, 0, 0, 0, 0}, {"B", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 4}}},
      {{")"}, {{")", 1, 0, 0, 0, 0}}},
      {{"12"}, {{"12", 2, 0, 0, 0, 0}}},
      // Keywords in any letter case.
      {{"A", "and", "b"},
       {{"A", 1, 0, 0, 0, 0}, {"b", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 3}}},
      {{"Not", "A", "xOr", "B"},
       {{"A", 1, 0, 0, 0, 0},
        {"", 0, 0, 1, 0, 6},
        {"B", 1, 0, 0, 0, 0},
        {"", 0, 0, 2, 3, 5}}},
      // A number is a column only right after a search string.
      {{"A", "AND", "12"},
       {{"A", 1, 0, 0, 0, 0}, {"12", 2, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 3}}},
      {{"A", "0"}, {{"A", 1, 0, 0, 0, 0}}},
      {{"A", "007"}, {{"A", 1, 7, 0, 0, 0}}},
      {{"A", "2147483647"}, {{"A", 1, 2147483647, 0, 0, 0}}},
      // A ")" with no parenthesis open is a search string.
      {{"A", "AND", ")"},
       {{"A", 1, 0, 0, 0, 0}, {")", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 3}}},
      // A quoted word is always a search string.
      {{"A", "OR", "'AND"},
       {{"A", 1, 0, 0, 0, 0}, {"AND", 3, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 4}}},
      {{"'NOT", "AND", "'("},
       {{"NOT", 3, 0, 0, 0, 0}, {"(", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 3}}},
      {{"(", "A", "OR", "')", ")"},
       {{"A", 1, 0, 0, 0, 0}, {")", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 4}}},
  };
  for (const Case& c : cases) {
    Expression e;
    EXPECT_EQ(compile(&e, c.words), "") << c.words.back().text;
    EXPECT_EQ(rows(e), c.table) << c.words.back().text;
  }
}

TEST(SearchCompiler, KeepsLongWordsWhole) {
  const std::string word = "abcdefghijklmnopqrstuvwxyz0123456789";  // 36
  Expression e;
  ASSERT_EQ(compile(&e, {word.c_str()}), "");
  const Item& item = e.items().at(0);
  EXPECT_EQ(item.Len, 36);
  EXPECT_EQ(item.word, word);
  EXPECT_EQ(std::string(item.text.data(), 30), word.substr(0, 30));
}

TEST(SearchGrammar, RefusesWithExactMessages) {
  struct Case {
    std::vector<Word> words;
    const char* message;
  };
  const Case cases[] = {
      {{"A", "B"}, "The item \"B\" cannot precede item it follows"},
      {{"A", "12", "13"}, "The item \"13\" cannot precede item it follows"},
      {{"A", "NOT", "B"}, "The item \"NOT\" cannot precede item it follows"},
      {{"A", "not", "B"}, "The item \"not\" cannot precede item it follows"},
      {{"NOT", "NOT", "A"}, "The item \"NOT\" cannot precede item it follows"},
      {{"A", "(", "B", ")"}, "The item \"(\" cannot precede item it follows"},
      {{"(", ")"}, "The item \")\" cannot precede item it follows"},
      {{"A", "AND", "OR"}, "The item \"OR\" cannot precede item it follows"},
      // A second ")" with none open is a string after ")".
      {{"(", "A", ")", ")"}, "The item \")\" cannot precede item it follows"},
      // A quoted number after a string is a second string.
      {{"'Bugs Bunny", "'12"}, "The item \"12\" cannot precede item it follows"},
      // The predecessor table: "(" after "(" and ")" after ")", naming the
      // first of the two.
      {{"(", "(", "A", ")", ")"}, "The item \"(\" cannot follow item preceding"},
      {{"NOT", "(", "(", "A"}, "The item \"(\" cannot follow item preceding"},
      {{"(", "A", "AND", "(", "B", ")", ")"},
       "The item \")\" cannot follow item preceding"},
      // The end check names the last word; the parenthesis check follows it.
      {{"A", "AND"}, "The item \"AND\" cannot be followed by item given"},
      {{"A", "Or", "NOT"}, "The item \"NOT\" cannot be followed by item given"},
      {{"(", "A", "OR"}, "The item \"OR\" cannot be followed by item given"},
      {{"(", "A"}, "Mismatched parentheses"},
      {{"("}, "Mismatched parentheses"},
      {{"NOT", "(", "(", "A", ")"}, "The item \"(\" cannot follow item preceding"},
      // Columns are read without wrap-around.
      {{"A", "2147483648"}, "Number too large: \"2147483648\""},
      {{"A", "99999999999999999999"}, "Number too large: \"99999999999999999999\""},
      {{"A", "12x"}, "The item \"12x\" cannot precede item it follows"},
  };
  for (const Case& c : cases) {
    Expression e;
    EXPECT_EQ(compile(&e, c.words), c.message) << c.words.back().text;
  }
}

TEST(SearchGrammar, StopsAtTheFirstRefusedWord) {
  Expression e;
  std::string message;
  ASSERT_TRUE(e.take_word("A", "A", false, &message));
  EXPECT_FALSE(e.take_word("B", "B", false, &message));
  EXPECT_EQ(message, "The item \"B\" cannot precede item it follows");
}

TEST(SearchGrammar, RefusesNestingBeyondTenLevels) {
  // "(" may not follow "(" directly, so each level is opened by NOT "(".
  Expression e;
  std::string message;
  for (int level = 1; level <= 10; ++level) {
    ASSERT_TRUE(e.take_word("NOT", "NOT", false, &message));
    ASSERT_TRUE(e.take_word("(", "(", false, &message)) << level;
  }
  ASSERT_TRUE(e.take_word("NOT", "NOT", false, &message));
  EXPECT_FALSE(e.take_word("(", "(", false, &message));
  EXPECT_EQ(message, "Mismatched parentheses");
}

std::string nuls(size_t n) { return std::string(n, '\0'); }

TEST(SearchListing, FormatsTheItemTable) {
  struct Case {
    std::vector<Word> words;
    std::string listing;
  };
  const Case cases[] = {
      {{}, "Debug results:\n"},
      {{"'Bugs Bunny", "12"},
       "Debug results:\n"
       "Bugs Bunny          Len=10 Pos=12 Op1= 0 Op2= 0 Cond= 0\n"},
      {{"(", "Elmer", "OR", "Daffy", ")", "AND", "'Marvin Martian"},
       "Debug results:\n"
       "Elmer               Len= 5 Pos= 0 Op1= 0 Op2= 0 Cond= 0\n"
       "Daffy               Len= 5 Pos= 0 Op1= 0 Op2= 0 Cond= 0\n" +
           nuls(18) + "  Len= 0 Pos= 0 Op1= 1 Op2= 2 Cond= 4\n" +
           "Marvin Martian      Len=14 Pos= 0 Op1= 0 Op2= 0 Cond= 0\n" +
           nuls(18) + "  Len= 0 Pos= 0 Op1= 3 Op2= 4 Cond= 3\n"},
      // A number wider than its field is printed whole after "%".
      {{"A", "120"},
       "Debug results:\n"
       "A                   Len= 1 Pos=%120 Op1= 0 Op2= 0 Cond= 0\n"},
      {{"A", "2147483647"},
       "Debug results:\n"
       "A                   Len= 1 Pos=%2147483647 Op1= 0 Op2= 0 Cond= 0\n"},
      // The text field shows the first 18 characters.
      {{"'abcdefghijklmnopqrstuvwxyz 0123456789 and more words to pass 100 "
        "characters in all, which is quite a long search text indeed!"},
       "Debug results:\n"
       "abcdefghijklmnopqr  Len=%125 Pos= 0 Op1= 0 Op2= 0 Cond= 0\n"},
      {{"'exactly eighteen!!"},
       "Debug results:\n"
       "exactly eighteen!!  Len=18 Pos= 0 Op1= 0 Op2= 0 Cond= 0\n"},
  };
  for (const Case& c : cases) {
    Expression e;
    std::string listing;
    EXPECT_EQ(compile(&e, c.words, /*debug=*/true, false, &listing), "");
    EXPECT_EQ(listing, c.listing);
  }
}

TEST(SearchListing, ComesBeforeTheEndChecksAndFolding) {
  Expression refused;
  std::string listing;
  EXPECT_EQ(compile(&refused, {"A", "AND"}, true, true, &listing),
            "The item \"AND\" cannot be followed by item given");
  EXPECT_EQ(listing,
            "Debug results:\n"
            "A                   Len= 1 Pos= 0 Op1= 0 Op2= 0 Cond= 0\n");

  Expression folded;
  listing.clear();
  EXPECT_EQ(compile(&folded, {"Elmer"}, true, true, &listing), "");
  EXPECT_EQ(listing,
            "Debug results:\n"
            "Elmer               Len= 5 Pos= 0 Op1= 0 Op2= 0 Cond= 0\n");
  EXPECT_EQ(folded.items()[0].word, "ELMER");
  EXPECT_EQ(std::string(folded.items()[0].text.data(), 6), "ELMER ");

  Expression plain;
  listing.clear();
  EXPECT_EQ(compile(&plain, {"Elmer"}, false, false, &listing), "");
  EXPECT_EQ(listing, "");
  EXPECT_EQ(plain.items()[0].word, "Elmer");
}

TEST(SearchFold, FoldsOnlyAtoZ) {
  Expression e;
  ASSERT_EQ(compile(&e, {"'az\xe9\xc9[`{@1"}, false, true), "");
  EXPECT_EQ(e.items()[0].word, "AZ\xe9\xc9[`{@1");
}

TEST(SearchFilter, TestsLines) {
  struct Case {
    std::vector<Word> words;
    bool ignore_case, invert;
    std::string line;
    bool kept;
  };
  const std::vector<Word> bugs = {"'Bugs Bunny", "12"};
  const std::vector<Word> looney = {"(",   "Elmer", "OR", "Daffy",
                                    ")",   "AND",   "'Marvin Martian"};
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
      {{"abcdefghijklmnopqrstuvwxyz0123456789"}, false, false,
       "--abcdefghijklmnopqrstuvwxyz0123456789--", true},
      {{"abcdefghijklmnopqrstuvwxyz0123456789"}, false, false,
       "--abcdefghijklmnopqrstuvwxyz0123--", false},
      {{"abcdefghijklmnopqrstuvwxyz0123456789", "3"}, false, false,
       "--abcdefghijklmnopqrstuvwxyz0123456789", true},
      {{"abcdefghijklmnopqrstuvwxyz0123456789", "3"}, false, false,
       "--abcdefghijklmnopqrstuvwxyz012345678", false},
      // Bytes beyond ASCII and NULs inside a line are ordinary bytes.
      {{"b"}, false, false, std::string("a\0b", 3), true},
  };
  for (const Case& c : cases) {
    Expression e;
    ASSERT_EQ(compile(&e, c.words, false, c.ignore_case), "");
    LineFilter filter(e, c.ignore_case, c.invert);
    EXPECT_EQ(filter.keep(c.line), c.kept)
        << c.words[0].text << " on \"" << c.line << "\" /I=" << c.ignore_case
        << " /V=" << c.invert;
  }
}

TEST(SearchFilter, EmptyTableKeepsEveryLine) {
  for (const std::vector<Word>& words :
       {std::vector<Word>{}, std::vector<Word>{"NOT"}}) {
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
    std::string message;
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
