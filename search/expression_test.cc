/*
 * Checks how expression words become item entries, which word orders are refused and with what
 * text, and what the debug listing shows. The larger tests run a table of cases: each case gives
 * its words to compile on a new Expression, then compares the returned message, empty when the
 * expression is accepted, and the entries or listing that result. Row and rows flatten the entries
 * so that a whole table can be compared and printed at once. Tests of the verdict on a single word
 * call take_word directly. An Expression carries state from word to word, so cases do not share
 * one.
 */
#include "search/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/testing.h"

namespace siftone::search {
namespace {

using testing::compile;
using testing::upper;
using testing::Word;

// An entry as a row: the text is the whole search word, "" for operators.
struct Row {
  std::string word;
  // The case tables fill these by position, so changing the order would silently change what the
  // rows mean. For example {"", 0, 0, 1, 2, 4} is an operator entry with length 0 and no column,
  // joining entries 1 and 2 with condition code 4, which is OR.
  int length, column, first_operand, second_operand, condition;
  bool operator==(const Row&) const = default;
};

// GoogleTest picks this up through the type of Row when a comparison fails. It prints a row in the
// form of its initialiser, so the actual table can be held against the expected one.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{\"" << r.word << "\", " << r.length << ", " << r.column << ", " << r.first_operand
            << ", " << r.second_operand << ", " << r.condition << "}";
}

// Copies the whole search word and not the 30-character text, so a comparison of rows says nothing
// about padding or truncation; KeepsLongWordsWhole looks at the truncated text.
std::vector<Row> rows(const Expression& e) {
  std::vector<Row> out;
  for (const Item& i : e.items()) {
    out.push_back({i.word, i.length, i.column, i.first_operand, i.second_operand,
                   static_cast<int>(i.condition)});
  }
  return out;
}

TEST(SearchCompiler, BuildsItemTables) {
  struct Case {
    // A leading apostrophe marks a word as quoted and is not part of its text: "'Bugs Bunny"
    // yields a search word of length 10.
    std::vector<Word> words;
    std::vector<Row> table;
  };
  // An operator entry is added once its right operand is complete, so operands have lower indexes
  // than the entry that uses them and the last entry holds the result. In the longest case A and B
  // are entries 1 and 2, their OR is 3, C and D are 4 and 5, their OR is 6, the AND of 3 and 6 is
  // 7, E is 8, and the final OR of 7 and 8 is 9.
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
       {{"A", 1, 0, 0, 0, 0}, {"B", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 4}, {"", 0, 0, 3, 0, 6}}},
      {{"A", "AND", "NOT", "B"},
       {{"A", 1, 0, 0, 0, 0}, {"B", 1, 0, 0, 0, 0}, {"", 0, 0, 2, 0, 6}, {"", 0, 0, 1, 3, 3}}},
      // The column belongs to the string, not to the entry made after it.
      {{"A", "AND", "B", "12"}, {{"A", 1, 0, 0, 0, 0}, {"B", 1, 12, 0, 0, 0}, {"", 0, 0, 1, 2, 3}}},
      // Equal precedence, left to right.
      {{"A", "OR", "B", "AND", "C"},
       {{"A", 1, 0, 0, 0, 0},
        {"B", 1, 0, 0, 0, 0},
        {"", 0, 0, 1, 2, 4},
        {"C", 1, 0, 0, 0, 0},
        {"", 0, 0, 3, 4, 3}}},
      {{"A", "XOR", "NOT", "(", "B", ")"},
       {{"A", 1, 0, 0, 0, 0}, {"B", 1, 0, 0, 0, 0}, {"", 0, 0, 2, 0, 6}, {"", 0, 0, 1, 3, 5}}},
      // An expression of only NOT leaves no entry.
      {{"NOT"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Expression e;
    EXPECT_EQ(compile(&e, c.words), "");
    // One case has no words at all, and reading words[0] of an empty vector would be undefined,
    // hence the test for empty.
    EXPECT_EQ(rows(e), c.table) << "first word " << (c.words.empty() ? "" : c.words[0].text);
  }
}

TEST(SearchCompiler, ClassifiesWords) {
  struct Case {
    std::vector<Word> words;
    std::vector<Row> table;
  };
  // In the mixed-case row, A is entry 1 and NOT makes entry 2 from it at once, so XOR takes 2, not
  // 1, as its left operand and joins it with B, entry 3.
  const Case cases[] = {
      // A first word other than NOT is a search string, keyword or not.
      {{"AND", "OR", "B"}, {{"AND", 3, 0, 0, 0, 0}, {"B", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 4}}},
      {{")"}, {{")", 1, 0, 0, 0, 0}}},
      {{"12"}, {{"12", 2, 0, 0, 0, 0}}},
      // Keywords in any letter case.
      {{"A", "and", "b"}, {{"A", 1, 0, 0, 0, 0}, {"b", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 3}}},
      {{"Not", "A", "xOr", "B"},
       {{"A", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 0, 6}, {"B", 1, 0, 0, 0, 0}, {"", 0, 0, 2, 3, 5}}},
      // A number is a column only right after a search string.
      {{"A", "AND", "12"}, {{"A", 1, 0, 0, 0, 0}, {"12", 2, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 3}}},
      {{"A", "0"}, {{"A", 1, 0, 0, 0, 0}}},
      {{"A", "007"}, {{"A", 1, 7, 0, 0, 0}}},
      {{"A", "2147483647"}, {{"A", 1, 2147483647, 0, 0, 0}}},
      // A ")" with no parenthesis open is a search string.
      {{"A", "AND", ")"}, {{"A", 1, 0, 0, 0, 0}, {")", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 3}}},
      // A quoted word is always a search string.
      {{"A", "OR", "'AND"}, {{"A", 1, 0, 0, 0, 0}, {"AND", 3, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 4}}},
      {{"'NOT", "AND", "'("}, {{"NOT", 3, 0, 0, 0, 0}, {"(", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 3}}},
      {{"(", "A", "OR", "')", ")"},
       {{"A", 1, 0, 0, 0, 0}, {")", 1, 0, 0, 0, 0}, {"", 0, 0, 1, 2, 4}}},
  };
  for (const Case& c : cases) {
    Expression e;
    // back() needs at least one word, so a case without words cannot be added to this table.
    EXPECT_EQ(compile(&e, c.words), "") << c.words.back().text;
    EXPECT_EQ(rows(e), c.table) << c.words.back().text;
  }
}

TEST(SearchCompiler, KeepsLongWordsWhole) {
  const std::string word = "abcdefghijklmnopqrstuvwxyz0123456789";  // 36
  Expression e;
  // ASSERT ends the test on a refusal, before at(0) could throw on an empty table.
  ASSERT_EQ(compile(&e, {word.c_str()}), "");
  const Item& item = e.items().at(0);
  EXPECT_EQ(item.length, 36);
  EXPECT_EQ(item.word, word);
  // The text array has no terminating NUL, so its length must be given. Of the 36 characters it
  // keeps the 26 letters and "0123".
  EXPECT_EQ(std::string(item.text.data(), 30), word.substr(0, 30));
}

TEST(SearchGrammar, RefusesWithExactMessages) {
  struct Case {
    std::vector<Word> words;
    const char* message;
  };
  // Refusals come from three stages: taking a word, the end check and the parenthesis check. "( A
  // OR" would fail both closing checks, and the expected text shows that the end check speaks
  // first. The messages quote the word as typed, so "not" stays in lower case. 2147483648 is one
  // above the largest column accepted, and the 20-digit number would overflow even 64 bits.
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
      {{"(", "A", "AND", "(", "B", ")", ")"}, "The item \")\" cannot follow item preceding"},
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
  Message message;
  ASSERT_TRUE(e.take_word("A", "A", false, &message));
  EXPECT_FALSE(e.take_word("B", "B", false, &message));
  EXPECT_EQ(message, "The item \"B\" cannot precede item it follows");
}

TEST(SearchGrammar, RefusesNestingBeyondTenLevels) {
  // "(" may not follow "(" directly, so each level is opened by NOT "(".
  Expression e;
  Message message;
  // Ten open parentheses use levels 1 to 10 of the 11-element level stack, with level 0 outside
  // them all. An eleventh would need index 11, past the end, so it has to be refused when the word
  // is taken.
  for (int level = 1; level <= 10; ++level) {
    ASSERT_TRUE(e.take_word("NOT", "NOT", false, &message));
    ASSERT_TRUE(e.take_word("(", "(", false, &message)) << level;
  }
  // NOT is still accepted at the deepest level, because it opens none; only the parenthesis after
  // it is refused.
  ASSERT_TRUE(e.take_word("NOT", "NOT", false, &message));
  EXPECT_FALSE(e.take_word("(", "(", false, &message));
  EXPECT_EQ(message, "Mismatched parentheses");
}

// The text of an operator entry is zero bytes, which the listing passes through unchanged. They
// are built by count because a string made from a plain literal would end at the first NUL.
std::string nuls(size_t n) { return std::string(n, '\0'); }

TEST(SearchListing, FormatsTheItemTable) {
  struct Case {
    std::vector<Word> words;
    // A std::string, not a char pointer, so that the comparison runs past embedded NULs.
    std::string listing;
  };
  // The text fills 18 characters and two blanks follow, so the 10 characters of "Bugs Bunny" have
  // 10 blanks before "Len=". Numbers are right-aligned in two places, and from 100 on they appear
  // in full after a percent sign.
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
           "Marvin Martian      Len=14 Pos= 0 Op1= 0 Op2= 0 Cond= 0\n" + nuls(18) +
           "  Len= 0 Pos= 0 Op1= 3 Op2= 4 Cond= 3\n"},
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
    // The listing is appended to, so each case needs an empty one.
    Message listing;
    EXPECT_EQ(compile(&e, c.words, /*debug=*/true, false, &listing), "");
    EXPECT_EQ(listing, c.listing);
  }
}

TEST(SearchListing, ComesBeforeTheEndChecksAndFolding) {
  Expression refused;
  Message listing;
  // The listing is filled although the expression is refused. It shows only A: the AND is still
  // waiting for its right operand and has made no entry.
  EXPECT_EQ(compile(&refused, {"A", "AND"}, true, true, &listing),
            "The item \"AND\" cannot be followed by item given");
  EXPECT_EQ(listing,
            "Debug results:\n"
            "A                   Len= 1 Pos= 0 Op1= 0 Op2= 0 Cond= 0\n");

  Expression folded;
  listing = Message();
  EXPECT_EQ(compile(&folded, {"Elmer"}, true, true, &listing), "");
  // Folding is on here, yet the listing keeps "Elmer", because it is written before the item texts
  // are upper-cased.
  EXPECT_EQ(listing,
            "Debug results:\n"
            "Elmer               Len= 5 Pos= 0 Op1= 0 Op2= 0 Cond= 0\n");
  EXPECT_EQ(folded.items()[0].word, "ELMER");
  // Six characters take in the first padding blank, which folding must leave as it is.
  EXPECT_EQ(std::string(folded.items()[0].text.data(), 6), "ELMER ");

  Expression plain;
  listing = Message();
  EXPECT_EQ(compile(&plain, {"Elmer"}, false, false, &listing), "");
  EXPECT_EQ(listing, "");
  EXPECT_EQ(plain.items()[0].word, "Elmer");
}

TEST(SearchFold, FoldsOnlyAtoZ) {
  Expression e;
  // The punctuation sits just outside the letter ranges: the backquote and "{" enclose a to z, "@"
  // and "[" enclose A to Z. In fold_into the backquote minus 'a' wraps to 255 and "{" gives 26, so
  // neither is below 26. The bytes e9 and c9 differ by 32 like a letter pair, but must stay
  // distinct. A hex escape runs on through any hex digits, so the character after \xc9 must not be
  // one.
  ASSERT_EQ(compile(&e, {"'az\xe9\xc9[`{@1"}, false, true), "");
  EXPECT_EQ(e.items()[0].word, "AZ\xe9\xc9[`{@1");
}

}  // namespace
}  // namespace siftone::search
