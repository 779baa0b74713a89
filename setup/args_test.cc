#include "setup/args.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace siftone {
namespace {

constexpr std::string_view kShippedWords = "/-V /-I /UNIQUE ****";

// One slot of the list: its text and its quoted mark.
struct Word {
  std::string text;
  bool quoted = false;
  bool operator==(const Word&) const = default;
};

Word q(std::string text) { return {std::move(text), true}; }

std::ostream& operator<<(std::ostream& os, const Word& w) {
  return os << (w.quoted ? "q(" : "(") << '"' << w.text << "\")";
}

// Every word of the list with its quoted mark.
std::vector<Word> slots(const ArgumentList& list) {
  std::vector<Word> out;
  EXPECT_EQ(list.words.size(), list.quoted.size());
  for (size_t i = 0; i < list.size(); ++i) out.push_back({list.words[i], list.quoted[i]});
  return out;
}

std::vector<Word> plain(std::initializer_list<const char*> texts) {
  std::vector<Word> out;
  for (const char* t : texts) out.push_back({t, false});
  return out;
}

TEST(RawCommandTail, ArgumentsJoinedWithQuotesAroundBlanksAndEmptyWords) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  } cases[] = {
      {{}, ""},
      {{"in.txt", "out.txt"}, " in.txt out.txt"},
      {{"In.Txt", "/In", "Bugs"}, " In.Txt /In Bugs"},
      {{"/IN", "Bugs Bunny", "12"}, " /IN \"Bugs Bunny\" 12"},
      {{""}, " \"\""},
      {{"a", "", "b"}, " a \"\" b"},
      {{"say \"hi\" now"}, " 'say \"hi\" now'"},
      {{"a\"b"}, " a\"b"},  // no blank: left as it is
      {{"tab\there"}, " tab\there"},
      {{"(a", "OR", "b)"}, " (a OR b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(raw_command_tail(c.args), c.tail) << c.tail;
}

TEST(RawCommandTail, NoLimitOfOneHundredAndTwentySevenCharacters) {
  std::string long_name(300, 'x');
  EXPECT_EQ(raw_command_tail({long_name}), " " + long_name);
}

TEST(ArgumentText, OptionWordsBlankAndTheTailAsTyped) {
  struct Case {
    std::string raw;
    std::string text;
  } cases[] = {
      {" in.txt out.txt", "/-V /-I /UNIQUE **** in.txt out.txt"},
      {" In /IN Bugs", "/-V /-I /UNIQUE **** In /IN Bugs"},
      {"   in   out   ", "/-V /-I /UNIQUE **** in   out"},
      {"", "/-V /-I /UNIQUE **** "},
      // A carriage return is an ordinary character of its word: the tail
      // keeps its case and every byte after it.
      {" in ou\rt /I", "/-V /-I /UNIQUE **** in ou\rt /I"},
      {" in.txt out.txt /IN ab\rc", "/-V /-I /UNIQUE **** in.txt out.txt /IN ab\rc"},
      {" in out\r", "/-V /-I /UNIQUE **** in out\r"},
      {std::string(" in Bugs\0x", 10), std::string("/-V /-I /UNIQUE **** in Bugs\0x", 30)},
  };
  for (const Case& c : cases) EXPECT_EQ(argument_text(kShippedWords, c.raw), c.text) << c.raw;
}

TEST(Tokenize, WordsQuotesAndParentheses) {
  struct Case {
    std::string text;
    std::vector<Word> words;
  } cases[] = {
      {"/-V /-I /UNIQUE **** in.txt out.txt",
       plain({"/-V", "/-I", "/UNIQUE", "****", "in.txt", "out.txt"})},
      {"in out /I /IN (Elmer OR Daffy) AND \"Marvin Martian\"",
       {{"in"},
        {"out"},
        {"/I"},
        {"/IN"},
        {"("},
        {"Elmer"},
        {"OR"},
        {"Daffy"},
        {")"},
        {"AND"},
        q("Marvin Martian")}},
      {"/IN \"Bugs Bunny\" 12", {{"/IN"}, q("Bugs Bunny"), {"12"}}},
      {"/IN 'Bugs Bunny'", {{"/IN"}, q("Bugs Bunny")}},
      {"((a OR b)) AND c", plain({"(", "(", "a", "OR", "b", ")", ")", "AND", "c"})},
      {"(\"Bugs Bunny\")", {{"("}, q("Bugs Bunny"), {")"}}},
      {"\"abc\"def", {q("abc"), {"def"}}},
      {"\"Bugs Bunny", plain({"\"Bugs", "Bunny"})},  // unclosed: an ordinary character
      {"'abc", plain({"'abc"})},
      {"\"\" x", {q(""), {"x"}}},
      {"a \"\"", {{"a"}, q("")}},
      {"a     b", plain({"a", "b"})},
      {"a\tb", plain({"a\tb"})},  // a tab does not separate words
      {"   a b   ", plain({"a", "b"})},
      {"Bugs", plain({"Bugs"})},  // case kept
      {"Daffy))", plain({"Daffy", ")", ")"})},
      {"))", plain({")", ")"})},
      {")", plain({")"})},
      {"a(b )a", plain({"a(b", ")a"})},
      {"((Elmer", plain({"(", "(", "Elmer"})},
      {"( a", plain({"(", "a"})},
      {"\"(a)\"", {q("(a)")}},  // nothing is split off a quoted word
      {"\"a\")", {q("a"), {")"}}},
      {"'it\"s' \"don't\"", {q("it\"s"), q("don't")}},
      {"\"a'b\" 'c\"d'", {q("a'b"), q("c\"d")}},
      {"a\"b\"", plain({"a\"b\""})},  // a quote inside a word is ordinary
      {"", {}},
      {"     ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(slots(tokenize(c.text)), c.words) << c.text;
}

TEST(Tokenize, EveryWordIsKeptPastTheTwentieth) {
  // The shipped block takes four words; there is no slot limit, so the
  // 17th word of the command line and every split-off parenthesis stay.
  std::string text(kShippedWords);
  for (int i = 1; i <= 40; ++i) text += " w" + std::to_string(i);
  ArgumentList list = tokenize(text);
  ASSERT_EQ(list.size(), 44u);
  EXPECT_EQ(list.words[4], "w1");
  EXPECT_EQ(list.words[19], "w16");
  EXPECT_EQ(list.words[20], "w17");
  EXPECT_EQ(list.words[43], "w40");

  struct Case {
    std::string tail;
    std::vector<Word> last;  // the words after the nineteenth
  } cases[] = {
      {" x)", plain({"x", ")"})},
      {" x y", plain({"x", "y"})},
      {" (", plain({"("})},
      {" ( (", plain({"(", "("})},
      {" \"a b\" c", {q("a b"), {"c"}}},
      {" a)))", plain({"a", ")", ")", ")"})},
  };
  std::string nineteen;
  for (int i = 1; i <= 19; ++i) nineteen += " w" + std::to_string(i);
  for (const Case& c : cases) {
    std::vector<Word> words = slots(tokenize(nineteen + c.tail));
    ASSERT_GE(words.size(), 19u) << c.tail;
    EXPECT_EQ(words[18].text, "w19") << c.tail;
    EXPECT_EQ(std::vector<Word>(words.begin() + 19, words.end()), c.last) << c.tail;
  }
}

TEST(ArgumentList, ShellArgumentsReachTheListAsOneWordEach) {
  // The shell has already split the command line; the tail keeps each
  // argument one word, blanks and all.
  std::vector<std::string> args = {"in.txt", "out.txt", "/IN", "Bugs Bunny", "", "say \"hi\""};
  ArgumentList list = argument_list(kShippedWords, args);
  std::vector<Word> expected = plain({"/-V", "/-I", "/UNIQUE", "****", "in.txt", "out.txt", "/IN"});
  expected.push_back(q("Bugs Bunny"));
  expected.push_back(q(""));
  expected.push_back(q("say \"hi\""));
  EXPECT_EQ(slots(list), expected);
}

// Each argument is one word as the shell gave it: double quotes at its
// ends are the DOS quotes around it; a switch keeps its value with blanks;
// an unquoted argument's leading "(" and trailing ")" stand alone.
TEST(ArgumentList, EachArgumentIsOneWord) {
  struct Case {
    std::vector<std::string> args;
    std::vector<Word> words;
  } cases[] = {
      {{"\" 404 \""}, {q(" 404 ")}},
      {{"\"404\""}, {q("404")}},
      {{"'****'"}, {q("****")}},
      {{"'a\""}, plain({"'a\""})},
      {{"\"\""}, {q("")}},
      {{"\""}, plain({"\""})},
      {{"\"abc\"def"}, plain({"\"abc\"def"})},
      {{"--in=Bugs Bunny"}, plain({"--in=Bugs Bunny"})},
      {{"--separator= "}, plain({"--separator= "})},
      {{"/SEP= "}, plain({"/SEP= "})},
      {{"-5 x"}, {q("-5 x")}},
      {{"(Elmer", "OR", "Daffy)"}, plain({"(", "Elmer", "OR", "Daffy", ")"})},
      {{"((a", "b))"}, plain({"(", "(", "a", "b", ")", ")"})},
      {{"(", ")"}, plain({"(", ")"})},
      {{"(Elmer Fudd"}, {q("(Elmer Fudd")}},
  };
  for (const Case& c : cases) {
    ArgumentList list = argument_list("", c.args);
    EXPECT_EQ(slots(list), c.words) << c.args[0];
  }
}

}  // namespace
}  // namespace siftone
