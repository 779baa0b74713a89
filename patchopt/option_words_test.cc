/*
 * Pins down the rules for the options block by running tables of inputs against expected results.
 * A typed word goes through check_word, accepted words go through lay_out_words, find_blocks
 * locates the place in the executable's bytes, and shown_words makes what is there printable;
 * patchopt's run() chains the same four functions. The tests work on strings in memory, touch no
 * file and share no state, so they can run in any order. A change to the accepted switches belongs
 * in the tables for both accepted and refused words.
 */
#include "patchopt/option_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace patchopt {
namespace {

TEST(CheckWord, AcceptsTheSwitchesThatMakeSenseAsDefaults) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // The stored form is compared exactly, since it is what ends up in the block. Numbers are
  // normalised, so "/GROUP=007" is stored as "/GROUP=7" and takes fewer of the 20 characters. One
  // typed word may also become two: "--all-repeated" yields "/ALL /MIN=2", 11 characters with the
  // blank inside a single string. The dashes matter: "-q" is read as "/Q", but "--Quiet" is a long
  // name and gives "/SILENT".
  const Case cases[] = {
      {"/Q", "/Q"},
      {"-q", "/Q"},
      {"/overwrite", "/OVERWRITE"},
      {"/-OVERWRITE", "/-OVERWRITE"},
      {"--overwrite", "/OVERWRITE"},
      {"--no-overwrite", "/-OVERWRITE"},
      // --quiet is /SILENT, /Q's long form --no-progress.
      {"--Quiet", "/SILENT"},
      {"--no-progress", "/Q"},
      {"-q", "/Q"},
      {"/SILENT", "/SILENT"},
      {"-silent", "/SILENT"},
      {"/-SILENT", "/-SILENT"},
      {"--silent", "/SILENT"},
      {"--no-silent", "/-SILENT"},
      {"--ask", "/OVERASK"},
      {"--append", "/APPEND"},
      // uniq's long names with uniq's meaning; /UNIQUE is --first.
      {"--unique", "/MAX=1"},
      {"--first", "/UNIQUE"},
      {"--repeated", "/MIN=2"},
      {"--all-repeated", "/ALL /MIN=2"},
      {"--zero-terminated", "/NUL"},
      {"--trim-blanks", "/TRIM"},
      {"--no-trim-blanks", "/-TRIM"},
      {"/trim", "/TRIM"},
      {"-TRIM", "/TRIM"},
      {"--duplicates", "/DUP"},
      {"--group=3", "/GROUP=3"},
      {"--invert", "/V"},
      {"--no-ignore-case", "/-I"},
      {"--columns-as-given", "/C"},
      {"--no-columns-as-given", "/-C"},
      {"/OverAsk", "/OVERASK"},
      {"/APPEND", "/APPEND"},
      {"/UNIQUE", "/UNIQUE"},
      {"/DUP", "/DUP"},
      {"/dupe", "/DUPE"},
      {"-Duplicates", "/DUPLICATES"},
      {"/GROUP=1", "/GROUP=1"},
      {"/group=40000", "/GROUP=40000"},
      {"/GROUP=007", "/GROUP=7"},
      {"/GROUP=2147483647", "/GROUP=2147483647"},
      {"/V", "/V"},
      {"-v", "/V"},
      {"/i", "/I"},
      {"/-I", "/-I"},
      {"/C", "/C"},
      {"-c", "/C"},
      {"/-C", "/-C"},
      {"/LF", "/LF"},
      {"-lf", "/LF"},
      {"/-LF", "/-LF"},
      {"/NUL", "/NUL"},
      {"-nul", "/NUL"},
      {"/-NUL", "/-NUL"},
      {"/COUNT", "/COUNT"},
      {"/-count", "/-COUNT"},
      {"/ALL", "/ALL"},
      {"/-ALL", "/-ALL"},
      {"/unsorted", "/UNSORTED"},
      {"/-UNSORTED", "/-UNSORTED"},
      {"--unsorted", "/UNSORTED"},
      {"--no-unsorted", "/-UNSORTED"},
      {"--csv", "/SEP=CSV"},
      {"/fold", "/FOLD"},
      {"/-FOLD", "/-FOLD"},
      {"/MIN=2", "/MIN=2"},
      {"/min=02", "/MIN=2"},
      {"/MAX=1", "/MAX=1"},
      {"/MAX=2147483647", "/MAX=2147483647"},
      {"/HEADER=1", "/HEADER=1"},
      {"/HEADER=0", "/HEADER=0"},
      {"/SEP=,", "/SEP=,"},
      {"/sep=tab", "/SEP=TAB"},
      {"-SEP=Blank", "/SEP=BLANK"},
      {"/SEP=|", "/SEP=|"},
      {"/sep=csv", "/SEP=CSV"},
      {"/SEP=CSV;", "/SEP=CSV;"},
      {"--lf", "/LF"},
      {"--no-lf", "/-LF"},
      {"--zero", "/NUL"},
      {"--no-zero", "/-NUL"},
      {"--count", "/COUNT"},
      {"--No-Count", "/-COUNT"},
      {"--all", "/ALL"},
      {"--no-all", "/-ALL"},
      {"--ignore-key-case", "/FOLD"},
      {"--no-ignore-key-case", "/-FOLD"},
      {"--min=2", "/MIN=2"},
      {"--max=1", "/MAX=1"},
      {"--header=1", "/HEADER=1"},
      {"--separator=,", "/SEP=,"},
      {"--separator=tab", "/SEP=TAB"},
  };
  for (const Case& c : cases) {
    // Passing false for `last` keeps the rule for asterisk filler out of this table.
    const WordCheck check = check_word(c.typed, false);
    EXPECT_TRUE(check.accepted) << c.typed << ": " << check.reason;
    EXPECT_EQ(check.word, c.stored) << c.typed;
  }
}

TEST(CheckWord, RefusesWordsThatCannotStandAsDefaults) {
  // Many entries sit just beyond something accepted: "/GROUP=2147483648" is one above the largest
  // number, and the 20-digit value must be refused rather than wrap round to a small one. "/dupe"
  // passes but "/DUP)" does not, so a free ending after /DUP is still limited in its characters.
  // Zero depends on the switch: "/MIN=0" is refused here, while "/HEADER=0" is accepted above. "/Q
  // /V" is one argument holding a blank, not two words.
  const char* const refused[] = {
      "",
      "/Q /V",
      "/DEBUG",
      "-debug",
      "--help",
      "-h",
      "--version",
      "--quie",
      "--lf=1",
      "--group",
      "--group=0",
      "--debug",
      "--in",
      "--columns",
      "--columns=1-5",
      "--",
      "/?",
      "-?",
      "/HELP",
      "help",
      "HELP",
      "/IN",
      "-in",
      "/COL",
      "/COLUMNS",
      "/col=5",
      "/LINES",
      "/LINES=1-5",
      "1-10",
      "in.txt",
      "out.txt",
      "Bugs",
      "AND",
      "(",
      ")",
      "/UNIQ",
      "/QUIET",
      "--output=o.txt",
      "--all-repeated=separate",
      "/OVERWRITES",
      "/GROUP",
      "/GROUP=",
      "/GROUP=0",
      "/GROUP=-2",
      "/GROUP=x",
      "/GROUP=2.5",
      "/GROUPS=3",
      "/GROUP:5",
      "/GROUP=2147483648",
      "/GROUP=99999999999999999999",
      "/DUP)",
      "/DUPLICATES)",
      "/DUP\tX",
      "/-Q",
      "//Q",
      "/V)",
      "\"/Q\"",
      "/Q\xE9",
      "/FIELDS",
      "-fields",
      "/MIN",
      "/MIN=",
      "/MIN=0",
      "/MIN=1.5",
      "/MIN:2",
      "/MINIMUM=2",
      "/MAX=0",
      "/MAX=2147483648",
      "/HEADER=",
      "/HEADER=-1",
      "/HEADER=x",
      "/SEP",
      "/SEP=",
      "/SEP=a",
      "/SEP=7",
      "/SEP=\"",
      "/SEP=(",
      "/SEP=,,",
      "/SEP=tabs",
      "/SEP=CSVA",
      "/SEP=CSV;;",
      "/COUNTS",
  };
  for (const char* typed : refused) {
    const WordCheck check = check_word(typed, false);
    EXPECT_FALSE(check.accepted) << '"' << typed << "\" was accepted as " << check.word;
    // run() puts the reason at the end of its one-line message, so an empty one would leave the
    // user with "cannot be a default: " and nothing after it.
    EXPECT_FALSE(check.reason.empty()) << typed;
  }
}

TEST(CheckWord, AStarWordIsFillerOnlyAsTheLastWord) {
  EXPECT_TRUE(check_word("****", true).accepted);
  EXPECT_TRUE(check_word("*", true).accepted);
  // The same word that passes as the last one fails here; run() sets the flag only for the final
  // argument.
  EXPECT_FALSE(check_word("****", false).accepted);
  // Being last does not help a word that mixes asterisks with other characters.
  EXPECT_FALSE(check_word("**/Q", true).accepted);
}

TEST(LayOutWords, JoinsByOneBlankAndPadsWithBlanksToTwenty) {
  struct Case {
    std::vector<std::string> words;
    const char* text;
  };
  // Two rows fill the block exactly, with no padding: seven two-character words and six blanks
  // make 14 + 6 = 20, and "/GROUP=2147483647 /Q" is 17 + 1 + 2 = 20. Repeated words are kept, not
  // merged.
  const Case cases[] = {
      {{"/-V", "/-I", "/UNIQUE", "****"}, "/-V /-I /UNIQUE ****"},
      {{"/Q"}, "/Q                  "},
      {{"/Q", "/OVERWRITE"}, "/Q /OVERWRITE       "},
      {{"/DUPLICATES", "/APPEND"}, "/DUPLICATES /APPEND "},
      {{"/Q", "/V", "/I", "/C", "/Q", "/V", "/I"}, "/Q /V /I /C /Q /V /I"},
      {{"/GROUP=2147483647", "/Q"}, "/GROUP=2147483647 /Q"},
  };
  for (const Case& c : cases) {
    std::string text, error;
    // ASSERT rather than EXPECT, because after a refusal the text below would have nothing useful
    // to compare.
    ASSERT_TRUE(lay_out_words(c.words, text, error)) << error;
    EXPECT_EQ(text, c.text);
    // run() overwrites exactly kWordsSize bytes with this text, so any other length would shift
    // everything behind it in the executable.
    EXPECT_EQ(text.size(), kWordsSize);
  }
}

TEST(LayOutWords, RefusesWordsLongerThanTheBlock) {
  // Joined lengths are 25, 21 and 23. The last row shows that the blanks count: its eight words
  // hold only 16 characters, but seven blanks bring them to 23.
  const std::vector<std::vector<std::string>> too_long = {
      {"/Q", "/OVERWRITE", "/DUPLICATES"},
      {"/DUPLICATESXXXXXXXXXX"},
      {"/Q", "/V", "/I", "/C", "/Q", "/V", "/I", "/C"},
  };
  for (const auto& words : too_long) {
    std::string text = "unchanged", error;
    EXPECT_FALSE(lay_out_words(words, text, error));
    // On refusal the caller's text must keep its old value; only `error` is set.
    EXPECT_EQ(text, "unchanged");
    EXPECT_NE(error.find("20"), std::string::npos) << error;
  }
}

TEST(FindBlocks, FindsEveryWindowBetweenTheMarkers) {
  const std::string block = ">>>>/-V /-I /UNIQUE ****<<<<";
  struct Case {
    std::string data;
    std::vector<std::size_t> offsets;
  };
  // The ELF literal is split because "\x7fE" would be read as one longer hex escape. Inputs
  // shorter than 28 bytes, the empty one included, must give no offsets. In the last row, 5 + 19 +
  // 5 = 29 bytes hold two windows, at 0 and 1, each with 20 characters between its markers.
  const Case cases[] = {
      {block, {0}},
      {"\x7f"
       "ELF" +
           block + std::string("\0\0", 2),
       {4}},
      {"", {}},
      {">>>><<<<", {}},
      {block.substr(0, 27), {}},
      {">>>>/-V /-I /UNIQUE ***<<<<", {}},    // 19 characters between
      {">>>>/-V /-I /UNIQUE *****<<<<", {}},  // 21 characters between
      {block + "xx" + block, {0, 30}},
      // One more marker character at each end makes two overlapping windows.
      {">>>>>" + std::string(19, ' ') + "<<<<<", {0, 1}},
  };
  // The vectors are compared element by element, so the offsets must also come in ascending order.
  for (const Case& c : cases) EXPECT_EQ(find_blocks(c.data), c.offsets) << c.data;
}

TEST(ShownWords, DropsTrailingBlanksAndEscapesUnprintableBytes) {
  EXPECT_EQ(shown_words("/-V /-I /UNIQUE ****"), "/-V /-I /UNIQUE ****");
  EXPECT_EQ(shown_words("/Q /OVERWRITE       "), "/Q /OVERWRITE");
  EXPECT_EQ(shown_words(std::string(20, ' ')), "");
  // The length 8 is given so that the final NUL is part of the string. A backslash is printable,
  // yet it is written as \x5C, so a literal backslash in the block cannot be mistaken for the
  // start of an escape.
  EXPECT_EQ(shown_words(std::string("/Q\x1b[2J\\\0", 8)), "/Q\\x1B[2J\\x5C\\x00");
}

}  // namespace
}  // namespace patchopt
