/*
 * Feeds single words to the two quoting functions and compares the exact text they return, so a
 * changed escape or choice of quotes in a listed case shows up as a mismatch.
 */
#include "uniq/quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace siftone::uniq {
namespace {

TEST(UniqQuoting, AlwaysQuotedWithEscapes) {
  struct Case {
    std::string word, quoted;
  } cases[] = {
      {"c", "'c'"},          {"", "''"},          {"c d", "'c d'"},      {"c'd", "'c\\'d'"},
      {"a\\b", "'a\\\\b'"},  {"a\tb", "'a\\tb'"}, {"a\x01", "'a\\001'"}, {"\xe4", "'\\344'"},
      {"a\x7f", "'a\\177'"}, {"a\"b", "'a\"b'"},
  };
  for (const Case& c : cases) EXPECT_EQ(uniq::quoted(c.word), c.quoted) << c.word;
}

// The last rows follow the switches between quoting forms: the byte 0xe4 closes the still empty
// opening quotes before $'...' begins, giving ''$'\344', while two control bytes in a row share
// one $'...'. The literal with \x02 is split before b, a hex digit that would otherwise be read as
// part of the escape.
TEST(UniqQuoting, QuotedForTheShellWhereItNeedsIt) {
  struct Case {
    std::string word, quoted;
  } cases[] = {
      {"a.b", "a.b"},
      {"x~", "x~"},
      {"a#", "a#"},
      {"a]", "a]"},
      {"{a", "{a"},
      {"a,b", "a,b"},
      {"%a", "%a"},
      {"a@b", "a@b"},
      {"+a", "+a"},
      {"-a", "-a"},
      {"", "''"},
      {"no file", "'no file'"},
      {"~x", "'~x'"},
      {"#a", "'#a'"},
      {"a=b", "'a=b'"},
      {"a:b", "'a:b'"},
      {"a$b", "'a$b'"},
      {"a\\b", "'a\\b'"},
      {"a\"b", "'a\"b'"},
      {"it's", "\"it's\""},
      {"a'b c", "\"a'b c\""},
      {"a'b\"c", "'a'\\''b\"c'"},
      {"a$b'", "'a$b'\\'''"},
      {"a\nb", "'a'$'\\n''b'"},
      {"a\tb", "'a'$'\\t''b'"},
      {"\xe4", "''$'\\344'"},
      {"a\x7f", "'a'$'\\177'"},
      {"a\x01\x02"
       "b",
       "'a'$'\\001\\002''b'"},
      {"a\x01'b", "'a'$'\\001'\\''b'"},
  };
  for (const Case& c : cases) EXPECT_EQ(uniq::shell_quoted(c.word), c.quoted) << c.word;
}

}  // namespace
}  // namespace siftone::uniq
