/*
 * Checks the reading of uniq's command line from words to result, without opening a file or
 * starting a process. Rows of words go through parse_uniq_command_line(); for accepted ones
 * describe() turns the command into a short text, which is compared with the text in the row.
 * Refusals are compared by their whole message, help and version by the kind alone. The tests
 * share no state and each call parses from fresh defaults, so rows do not depend on their order.
 */
#include "uniq/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace siftone::uniq {
namespace {

// The command's settings in one line, for the table's rows.
std::string describe(const UniqCommand& c) {
  // Only settings that differ from their defaults are named, so a row also fails when an option
  // changes something it should leave alone. The words come in the order of the tests below, not
  // in the order of the options, and expected texts must follow it.
  const SkipRule& k = c.key.skip;
  const RunRules& r = c.runs;
  std::string text;
  // Puts a space before each word but the first, so a command with nothing but defaults gives an
  // empty text, as the first row of the table expects.
  auto add = [&](const std::string& word) {
    if (!text.empty()) text += ' ';
    text += word;
  };
  if (c.key.source != KeySpec::Source::kSkipped) add("not-skipped");
  if (k.fields) add(std::string("f") + std::to_string(k.fields));
  if (k.chars) add(std::string("s") + std::to_string(k.chars));
  // Compared with kWhole, not with zero, because -w0 is a setting of its own and must show as w0.
  // For -f and -s zero is the default, so an explicit 0 leaves no word.
  if (k.check != SkipRule::kWhole) add(std::string("w") + std::to_string(k.check));
  if (c.key.fold) add("i");
  if (r.count) add("c");
  if (r.mode == SelectionMode::kDuplicates) add("dups");
  if (r.group_size == RunRules::kWholeRun) add("whole");
  // No row expects this word, so a group size other than one line or the whole run shows up as a
  // mismatch.
  if (r.group_size != 1 && r.group_size != RunRules::kWholeRun) add("group-size");
  if (r.min_run != 1) add("min" + std::to_string(r.min_run));
  if (r.max_run != INT64_MAX) add("max" + std::to_string(r.max_run));
  if (c.line_before) add("before");
  if (r.separator == RunRules::Separator::kPrepend) add("sep=prepend");
  if (r.separator == RunRules::Separator::kSeparate) add("sep=separate");
  if (r.separator_at_end) add("end");
  if (c.zero_terminated) add("z");
  if (c.input != "-") add(std::string("in=") + c.input);
  if (c.output != "-") add(std::string("out=") + c.output);
  return text;
}

// These rows use the default OptionRules: options are found among the operands, and +N skips
// characters.
TEST(UniqCommandLine, TakenAsGnuUniqTakesThem) {
  struct Case {
    std::vector<std::string> words;
    std::string settings;
  } cases[] = {
      {{}, ""},
      {{"-c"}, "c"},
      {{"-cd"}, "c min2"},
      {{"-u"}, "max1"},
      {{"-D"}, "whole min2"},
      {{"-D", "-u"}, "dups min2 before"},
      {{"--all-repeated"}, "whole min2"},
      {{"--all-repeated=separate"}, "whole min2 sep=separate"},
      {{"--all-repeated=p"}, "whole min2 sep=prepend"},   // an abbreviated value
      {{"--all-repeated=separate", "-D"}, "whole min2"},  // the last one given wins
      {{"--group"}, "whole sep=separate"},
      {{"--group=both"}, "whole sep=prepend end"},
      {{"--gr=a"}, "whole sep=separate end"},
      {{"--group=prepend"}, "whole sep=prepend"},
      {{"-f", "2"}, "f2"},
      {{"-f2"}, "f2"},
      {{"--skip-fields=2"}, "f2"},
      {{"--skip-f", "2"}, "f2"},  // an abbreviated option, its value in the next word
      {{"-f", " +07"}, "f7"},     // blanks and a plus before the digits
      {{"-f", "99999999999999999999"}, "f18446744073709551615"},  // held at the largest
      {{"-s3", "-w", "4", "-i", "-z"}, "s3 w4 i z"},
      {{"-w0"}, "w0"},
      {{"--check-chars=10"}, "w10"},
      {{"--count", "--repeated", "--unique"}, "c min2 max1"},
      {{"--co"}, "c"},
      // The obsolete -N: digits of one count over words and bundles, until -f.
      {{"-1"}, "f1"},
      {{"-12"}, "f12"},
      {{"-1", "-2"}, "f12"},
      {{"-1c2"}, "f12 c"},
      {{"-1", "-f3", "-2"}, "f2"},
      {{"-1", "-f3"}, "f3"},
      {{"-1", "-s1", "-2"}, "f12 s1"},
      // +N skips characters wherever it stands, unless after -- or too large.
      {{"+3"}, "s3"},
      {{"+3", "-s1"}, "s1"},
      {{"-s1", "+3"}, "s3"},
      {{"in", "out", "+3"}, "s3 in=in out=out"},
      {{"--", "+3"}, "in=+3"},
      {{"+99999999999999999999"}, "in=+99999999999999999999"},
      {{"+x"}, "in=+x"},
      {{"+"}, "in=+"},
      // Operands, anywhere among the options; - is a stream.
      {{"in"}, "in=in"},
      {{"in", "-c", "out"}, "c in=in out=out"},
      {{"-", "out"}, "out=out"},
      {{"in", "--", "-c"}, "in=in out=-c"},
  };
  for (const Case& c : cases) {
    const UniqParse parsed = parse_uniq_command_line(c.words);
    std::string words;
    // The brackets show where each word begins and ends, which tells `[-f][ +07]` from `[-f +07]`
    // in a failure.
    for (const std::string& w : c.words) words += "[" + w + "]";
    // The settings of a command line that was not accepted mean nothing, so the test ends here and
    // prints the reason for the refusal.
    ASSERT_EQ(parsed.kind, UniqParse::kRun) << words << ": " << parsed.message;
    EXPECT_EQ(describe(parsed.command), c.settings) << words;
  }
}

// The environment's rules: POSIXLY_CORRECT ends the options at the first
// file name (`--` and +N after it are file names too); a _POSIX2_VERSION of
// 2001 to 2008 takes +N as a file name.
TEST(UniqCommandLine, TheEnvironmentsOptionRules) {
  // An empty value counts as set. Each of the two rule sets leaves the other variable unset, so
  // the rules are tried apart.
  const OptionRules posix = OptionRules::from("", nullptr);
  const OptionRules posix2001 = OptionRules::from(nullptr, "200112");
  struct Case {
    std::vector<std::string> words;
    OptionRules rules;
    std::string settings;
  } cases[] = {
      {{"in", "-c"}, posix, "in=in out=-c"},
      {{"-c", "in"}, posix, "c in=in"},
      {{"+1", "in", "-c"}, posix, "s1 in=in out=-c"},
      {{"in", "+1"}, posix, "in=in out=+1"},
      {{"-", "-d"}, posix, "out=-d"},
      {{"--", "in", "-c"}, posix, "in=in out=-c"},
      {{"in", "--"}, posix, "in=in out=--"},
      {{"+1", "in"}, posix2001, "in=+1 out=in"},
      {{"-1", "in"}, posix2001, "f1 in=in"},  // -N stays
      {{"in", "+1"}, posix2001, "in=in out=+1"},
  };
  for (const Case& c : cases) {
    const UniqParse parsed = parse_uniq_command_line(c.words, c.rules);
    ASSERT_EQ(parsed.kind, UniqParse::kRun) << parsed.message;
    // The first two words are printed without a check, so every row of this table needs at least
    // two.
    EXPECT_EQ(describe(parsed.command), c.settings) << c.words[0] << " " << c.words[1];
  }
  // Three file names are refused as GNU refuses them.
  EXPECT_EQ(parse_uniq_command_line({"in", "--", "-c"}, posix).message,
            "siftone uniq: extra operand '-c'\nTry 'siftone uniq --help' for more information.\n");
  // The edges of the accepted range and the texts that strtol() treats in its own way: blanks
  // before the number are passed over, 200112x leaves a character unread, and the twenty nines are
  // clamped to a value above the range.
  struct Version {
    const char* value;
    bool plus_is_operand;
  } versions[] = {
      {"200112", true},  {"200808", true},   {" 200500", true}, {"200111", false},
      {"200809", false}, {"200112x", false}, {"", false},       {"99999999999999999999", false},
      {"-5", false}};
  for (const Version& v : versions)
    EXPECT_EQ(OptionRules::from(nullptr, v.value).plus_is_operand, v.plus_is_operand) << v.value;
  EXPECT_FALSE(OptionRules::from(nullptr, nullptr).operands_end_options);
  EXPECT_FALSE(OptionRules::from(nullptr, nullptr).plus_is_operand);
}

// Reading stops at the first word that settles the outcome. `--help -x` is help because -x is not
// reached, `-x --help` is a refusal, and in `a b c --help` the third operand is refused before
// --help is read.
TEST(UniqCommandLine, HelpAndVersionWhenReachedFirst) {
  struct Case {
    std::vector<std::string> words;
    UniqParse::Kind kind;
  } cases[] = {
      {{"--help"}, UniqParse::kHelp},
      {{"--he"}, UniqParse::kHelp},
      {{"--version"}, UniqParse::kVersion},
      {{"--v"}, UniqParse::kVersion},
      {{"--help", "-x"}, UniqParse::kHelp},  // the words after it are not read
      {{"--version", "--help"}, UniqParse::kVersion},
      {{"-c", "-D", "--help"}, UniqParse::kHelp},  // before the combinations are checked
      {{"-x", "--help"}, UniqParse::kRefused},
      {{"a", "b", "c", "--help"}, UniqParse::kRefused},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_uniq_command_line(c.words).kind, c.kind);
}

// Messages are compared whole, so wording, quoting and line feeds all count. The last two rows
// hold the same mistakes in a different order, an extra operand and a bad count, and show that the
// first one met is reported.
TEST(UniqCommandLine, RefusedWithGnuUniqsWords) {
  const std::string kTry = "Try 'siftone uniq --help' for more information.\n";
  // The message, and whether the line that points to --help follows it.
  struct Case {
    std::vector<std::string> words;
    std::string message;
    // Left false for a count that cannot be read, which count_value() refuses with its one line
    // alone; every other refusal here sets it.
    bool try_help = false;
  } cases[] = {
      {{"-x"}, "siftone uniq: invalid option -- 'x'\n", true},
      {{"-1x"}, "siftone uniq: invalid option -- 'x'\n", true},
      {{"-f"}, "siftone uniq: option requires an argument -- 'f'\n", true},
      {{"--foo=bar"}, "siftone uniq: unrecognized option '--foo=bar'\n", true},
      {{"--s", "1"},
       "siftone uniq: option '--s' is ambiguous; possibilities: '--skip-fields' "
       "'--skip-chars'\n",
       true},
      {{"--count=3"}, "siftone uniq: option '--count' doesn't allow an argument\n", true},
      {{"--zero=1"}, "siftone uniq: option '--zero-terminated' doesn't allow an argument\n", true},
      {{"--check"}, "siftone uniq: option '--check-chars' requires an argument\n", true},
      {{"-f", "x"}, "siftone uniq: x: invalid number of fields to skip\n"},
      {{"-f", "-1"}, "siftone uniq: -1: invalid number of fields to skip\n"},
      {{"-f", " 1 "}, "siftone uniq:  1 : invalid number of fields to skip\n"},
      {{"-f", ""}, "siftone uniq: : invalid number of fields to skip\n"},
      {{"-s", "0x1"}, "siftone uniq: 0x1: invalid number of bytes to skip\n"},
      {{"-w", "1e"}, "siftone uniq: 1e: invalid number of bytes to compare\n"},
      {{"--group=x"},
       "siftone uniq: invalid argument 'x' for '--group'\nValid arguments are:\n  - 'prepend'\n"
       "  - 'append'\n  - 'separate'\n  - 'both'\n",
       true},
      {{"--all-repeated="},
       "siftone uniq: ambiguous argument '' for '--all-repeated'\nValid arguments are:\n"
       "  - 'none'\n  - 'prepend'\n  - 'separate'\n",
       true},
      {{"--group", "-u"}, "siftone uniq: --group is mutually exclusive with -c/-d/-D/-u\n", true},
      {{"-c", "-D", "--group"},
       "siftone uniq: --group is mutually exclusive with -c/-d/-D/-u\n",
       true},
      {{"-cD"},
       "siftone uniq: printing all duplicated lines and repeat counts is meaningless\n",
       true},
      {{"a", "b", "it's"}, "siftone uniq: extra operand 'it\\'s'\n", true},
      {{"a", "b", "c", "-f", "x"}, "siftone uniq: extra operand 'c'\n", true},  // in order
      {{"-f", "x", "a", "b", "c"}, "siftone uniq: x: invalid number of fields to skip\n"},
  };
  for (const Case& c : cases) {
    const UniqParse parsed = parse_uniq_command_line(c.words);
    // A failure here does not end the test, so the remaining rows still run. The message of an
    // accepted command line is empty, and comparing it below does no harm.
    EXPECT_EQ(parsed.kind, UniqParse::kRefused) << c.message;
    EXPECT_EQ(parsed.message, c.try_help ? c.message + kTry : c.message);
  }
}

}  // namespace
}  // namespace siftone::uniq
