/*
 * Tests how plan() turns an interpreted command line into run settings, range echo lines and at
 * most one refusal. argument_text and tokenize split the option text into words, interpret fills a
 * CommandLine from them, and plan() consumes it. check() walks that path and flattens the outcome
 * for the table tests. The tests of streams and of refusals call plan() themselves, one to set
 * flags in between, the other to read the refusal's own fields.
 */
#include "setup/plan.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/testing.h"
#include "setup/interpreter.h"

namespace siftone {
namespace {

// The range words go through the option interpreter, as on the command
// line; then the plan is made: its echo lines, its refusal.
struct Checked {
  Message interpret_message;
  bool passed = false;
  std::string echo;
  Message message;
  RunPlan plan;
};

// Returns early unless interpret ends in kDone; passed is then false and echo, message and plan
// keep their default values.
Checked check(std::string_view tail) {
  std::string raw = " in out " + std::string(tail);
  ArgumentList list = tokenize(argument_text("/-V /-I /UNIQUE ****", raw));
  Checked out;
  testing::CapturedConsole console;
  CommandLine command_line;
  InterpretResult result = interpret(list, command_line, console.console());
  out.interpret_message = result.message;
  if (result.kind != InterpretResult::kDone) return out;
  Planned planned = plan(std::move(command_line));
  out.passed = !planned.refusal;
  if (planned.refusal) out.message = planned.refusal->message;
  // Gathered even after a refusal, because ranges checked before the bad one have left their
  // lines: "/COL 1-10 /COL" expects both an echo line and a message.
  for (const std::string& line : planned.range_echo) out.echo += line + "\n";
  out.plan = std::move(planned.plan);
  return out;
}

// The command line as given, before the plan.
CommandLine command_line_of(std::string_view tail) {
  std::string raw = " in out " + std::string(tail);
  ArgumentList list = tokenize(argument_text("/-V /-I /UNIQUE ****", raw));
  testing::CapturedConsole console;
  CommandLine command_line;
  interpret(list, command_line, console.console());
  return command_line;
}

// Takes the numbers as finished text, so each case spells out the width of six and the "%" before
// a number too wide for it, as in "%2147483647".
std::string columns(const char* first, const char* last) {
  return std::string("Column range(s): ") + first + " to " + last + "\n";
}
std::string lines(const char* first, const char* last) {
  return std::string("Line range(s):   ") + first + " to " + last + "\n";
}

// In count form the last position is first + count - 1, so "5 3" ends at 7 and "2147483647
// 2147483647" at 4294967293, beyond 32 bits. In end form "5-4" is an empty range and passes, while
// "5-3" is refused. The first dash separates the numbers and a second one is a sign: "3--4" reads
// as 3 and -4. A bare /LINES after another range passes and echoes 0 to 0, but alone it is
// refused.
TEST(CheckRanges, EchoLinesAndMessages) {
  struct Case {
    std::string tail;
    std::string echo;
    std::string message;  // empty: the checks pass
  } cases[] = {
      {"", "", ""},
      {"/COLUMNS 1-10", columns("     1", "    10"), ""},
      {"/COL 1/10", columns("     1", "    10"), ""},
      {"/COL 5 3", columns("     5", "     7"), ""},
      {"/COL 1-10 /COL 21-30", columns("     1", "    10") + columns("    21", "    30"), ""},
      {"/COL 5-4", columns("     5", "     4"), ""},
      {"/COL 5-3", "", "End column has to be smaller than first"},
      {"/COL 5 -3", "", "End column has to be smaller than first"},
      {"/COL 2147483647--2147483647", "", "End column has to be smaller than first"},
      {"/COL 5-0", "", "Missing column_2 specification"},
      {"/COL 5-", "", "Missing column_2 specification"},
      {"/COL 5", "", "Missing column_2 specification"},
      {"/COL 0-10", "", "Missing column_1 specification"},
      {"/COL -5", "", "Missing column_1 specification"},
      {"/COL", "", "Missing column_1 specification"},
      {"/COL /V", "", "Missing column_1 specification"},
      {"/COL 1-10 /COL", columns("     1", "    10"), "Missing column_1 specification"},
      {"/COL 40000-40009", columns(" 40000", " 40009"), ""},
      {"/COL 2147483647 2147483647", columns("%2147483647", "%4294967293"), ""},
      // Under /C nothing is checked or echoed.
      {"/C /COL 5-10", "", ""},
      {"/C /COL 0-0 /COL 5-3", "", ""},
      {"/LINES 5-10", lines("     5", "    10"), ""},
      {"/LINES 5 3", lines("     5", "     7"), ""},
      {"/LINES 10-5", "", "Line 10 has to be smaller than 5"},
      {"/LINES 5-10 /LINES 3--4", lines("     5", "    10"), "Line 3 has to be smaller than -4"},
      {"/LINES", "", "Missing line_1 specification"},
      {"/LINES -5", "", "Missing line_1 specification"},
      {"/LINES 5", "", "Missing line_2 specification"},
      {"/LINES 5-0", "", "Missing line_2 specification"},
      {"/LINES 1-10 /LINES", lines("     1", "    10") + lines("     0", "     0"), ""},
      {"/LINES 1-40000", lines("     1", " 40000"), ""},
      {"/LINES 1 2147483647", lines("     1", "%2147483647"), ""},
      {"/LINES 2147483647 2147483647", lines("%2147483647", "%4294967293"), ""},
      // The column part comes first and a column error ends the checks.
      {"/LINES 1-2 /COL 3-4", columns("     3", "     4") + lines("     1", "     2"), ""},
      {"/LINES 10-5 /COL 0-4", "", "Missing column_1 specification"},
      {"/C /COL 0-4 /LINES 10-5", "", "Line 10 has to be smaller than 5"},
  };
  for (const Case& c : cases) {
    Checked out = check(c.tail);
    // Asserted first, since after an early return from check() the empty echo and message would
    // match a row that expects neither.
    ASSERT_EQ(out.interpret_message, "") << c.tail;
    EXPECT_EQ(out.echo, c.echo) << c.tail;
    EXPECT_EQ(out.message, c.message) << c.tail;
    EXPECT_EQ(out.passed, c.message.empty()) << c.tail;
  }
}

// Under /C the second number is a length even in end form: "5-10" covers ten columns, 5 to 14,
// where without /C it covers six. A negative length is let through there as well: "5 -3" ends at 5
// - 3 - 1 = 1.
TEST(CheckRanges, EndFormIsTheLastColumnUnlessColumnsAsGiven) {
  struct Case {
    std::string tail;
    int32_t first, length;
  } cases[] = {
      {"/COL 5-10", 5, 6},   {"/COL 5 3", 5, 3},
      {"/COL 5-4", 5, 0},    {"/C /COL 5-10", 5, 10},  // ten columns from column 5
      {"/C /COL 0-3", 0, 3}, {"/C /COL 5 -3", 5, -3},
  };
  for (const Case& c : cases) {
    Checked out = check(c.tail);
    ASSERT_TRUE(out.passed) << c.tail << ": " << out.message;
    const Range range = out.plan.key.ranges[0];
    EXPECT_EQ(range.first, c.first) << c.tail;
    EXPECT_EQ(range.last - range.first + 1, c.length) << c.tail;
  }
}

TEST(CheckRanges, CountFormLastLineIsFirstPlusCountMinusOne) {
  Checked out = check("/LINES 5 3 /LINES 40000 1");
  ASSERT_TRUE(out.passed) << out.message;
  EXPECT_EQ(out.plan.line_ranges, (std::vector<Range>{{5, 7}, {40000, 40000}}));
}

// The defaults the plan works out, each part as the run reads it.
TEST(Plan, DefaultsOfEachPart) {
  constexpr int64_t kWhole = INT32_MAX;
  struct Case {
    std::string tail;
    KeySpec::Source source;
    std::vector<Range> key;
    int64_t group_size;
    bool quiet;
    // /SILENT changes kAsk to kRefuse unless /OVERWRITE is given, while /Q makes the console quiet
    // and leaves kAsk.
    Disposition disposition;
  } cases[] = {
      {"", KeySpec::Source::kColumns, {{1, 100}}, 1, false, Disposition::kAsk},
      {"/LF", KeySpec::Source::kColumns, {{1, kWhole}}, 1, false, Disposition::kAsk},
      {"/NUL", KeySpec::Source::kColumns, {{1, kWhole}}, 1, false, Disposition::kAsk},
      {"/LF /COL 2-3", KeySpec::Source::kColumns, {{2, 3}}, 1, false, Disposition::kAsk},
      {"/C /COL 5-10", KeySpec::Source::kColumns, {{5, 14}}, 1, false, Disposition::kAsk},
      {"/C /COL", KeySpec::Source::kColumns, {{0, 99}}, 1, false, Disposition::kAsk},
      {"/FIELDS 2-", KeySpec::Source::kFields, {{2, kLastField}}, 1, false, Disposition::kAsk},
      {"/FIELDS 2 2 /FIELDS 1-1",
       KeySpec::Source::kFields,
       {{2, 3}, {1, 1}},
       1,
       false,
       Disposition::kAsk},
      {"/FIELDS 2-3 /COL 1-5", KeySpec::Source::kColumns, {{1, 5}}, 1, false, Disposition::kAsk},
      {"/ALL",
       KeySpec::Source::kColumns,
       {{1, 100}},
       RunRules::kWholeRun,
       false,
       Disposition::kAsk},
      {"/ALL /GROUP=3", KeySpec::Source::kColumns, {{1, 100}}, 3, false, Disposition::kAsk},
      {"/SILENT", KeySpec::Source::kColumns, {{1, 100}}, 1, true, Disposition::kRefuse},
      {"/SILENT /OVERWRITE",
       KeySpec::Source::kColumns,
       {{1, 100}},
       1,
       true,
       Disposition::kOverwrite},
      {"/Q", KeySpec::Source::kColumns, {{1, 100}}, 1, true, Disposition::kAsk},
  };
  for (const Case& c : cases) {
    Checked out = check(c.tail);
    ASSERT_TRUE(out.passed) << c.tail << ": " << out.message;
    EXPECT_EQ(out.plan.key.source, c.source) << c.tail;
    EXPECT_EQ(out.plan.key.ranges, c.key) << c.tail;
    EXPECT_EQ(out.plan.rules.group_size, c.group_size) << c.tail;
    EXPECT_EQ(out.plan.console.quiet, c.quiet) << c.tail;
    EXPECT_EQ(out.plan.files.disposition, c.disposition) << c.tail;
    // No row gives /LINES, so column and field ranges must not end up among the line ranges.
    EXPECT_FALSE(out.plan.has_line_ranges()) << c.tail;
  }
}

// The rules of issue-free Linux filters: the text mode left to the input,
// its key once it is decided; trailing blanks by the mode; a run to
// standard output silent; a console that is no terminal quiet; the mode of
// an input without a line end.
TEST(Plan, TheInputDecidesTheTextModeAndTheStreamsTheConsole) {
  constexpr int64_t kWhole = INT32_MAX;
  Checked out = check("");
  ASSERT_TRUE(out.passed);
  EXPECT_EQ(out.plan.text_mode, TextMode::kFromData);
  struct Decided {
    TextMode mode;
    std::vector<Range> key;
    bool trims;
  } decided[] = {{TextMode::kDos, {{1, 100}}, true},
                 {TextMode::kLinux, {{1, kWhole}}, false},
                 {TextMode::kNul, {{1, kWhole}}, false}};
  for (const Decided& d : decided) {
    // Each pass starts from the same undecided plan, so with_text_mode has to return a changed
    // copy and leave its argument alone.
    const RunPlan plan = with_text_mode(out.plan, d.mode);
    EXPECT_EQ(plan.text_mode, d.mode);
    EXPECT_EQ(plan.key.ranges, d.key);
    EXPECT_EQ(plan.trims_blanks(), d.trims);
  }
  // Ranges given stay as they are; /TRIM trims in every mode.
  out = check("/COL 2-3 /TRIM");
  ASSERT_TRUE(out.passed);
  const RunPlan linux = with_text_mode(out.plan, TextMode::kLinux);
  // The default key would have widened to INT32_MAX in this mode; a given range does not.
  EXPECT_EQ(linux.key.ranges, (std::vector<Range>{{2, 3}}));
  EXPECT_TRUE(linux.trims_blanks());

  // /-SILENT undoes the silence that standard output brings, yet a console that is no terminal
  // stays quiet. without_line_end follows the streams and not the switches, so /SILENT leaves it
  // at kDos and /-SILENT leaves it at kLinux.
  struct Streams {
    bool output_is_stdout, console_is_terminal, input_is_stdin;
    std::string tail;
    bool silent, quiet;
    TextMode without_line_end;
  } streams[] = {
      {false, true, false, "", false, false, TextMode::kDos},
      {false, false, false, "", false, true, TextMode::kLinux},
      {true, true, false, "", true, true, TextMode::kLinux},
      {true, true, false, "/-SILENT", false, false, TextMode::kLinux},
      {true, false, false, "/-SILENT", false, true, TextMode::kLinux},
      {false, true, true, "", false, false, TextMode::kLinux},
      {false, true, false, "/SILENT", true, true, TextMode::kDos},
  };
  for (const Streams& c : streams) {
    CommandLine given = command_line_of(c.tail);
    // The flags go in before plan(), which takes the command line over and works out the console
    // settings from them.
    given.output_is_stdout = c.output_is_stdout;
    given.console_is_terminal = c.console_is_terminal;
    given.input_is_stdin = c.input_is_stdin;
    const Planned planned = plan(std::move(given));
    EXPECT_EQ(planned.plan.console.silent, c.silent) << c.tail;
    EXPECT_EQ(planned.plan.console.quiet, c.quiet) << c.tail;
    EXPECT_EQ(planned.plan.without_line_end, c.without_line_end) << c.tail;
  }
}

// Where each refusal is shown: a run switch before anything, the search
// after the /DEBUG listing, a range after the files; the first one found
// wins.
TEST(Plan, EachRefusalInItsPlace) {
  struct Case {
    std::string tail;
    Refusal::Of of;
    bool listing;
    // Empty means that the text is not compared, unlike in the first table, where it means no
    // refusal.
    std::string message;
  } cases[] = {
      {"/COUNT /DUP", Refusal::kRunRules, false, "/COUNT cannot be used with /DUPLICATES"},
      {"/COUNT /DUP /COL 0-4 /DEBUG /IN a", Refusal::kRunRules, false,
       "/COUNT cannot be used with /DUPLICATES"},
      {"/DEBUG /COL 0-4 /IN a AND", Refusal::kSearch, true, ""},
      {"/DEBUG /COL 0-4 /IN a", Refusal::kRange, true, "Missing column_1 specification"},
  };
  for (const Case& c : cases) {
    std::string raw = " in out " + c.tail;
    ArgumentList list = tokenize(argument_text("/-V /-I /UNIQUE ****", raw));
    testing::CapturedConsole console;
    CommandLine command_line;
    // interpret has to accept these words, contradictions included; finding the clash is the
    // plan's part.
    ASSERT_EQ(interpret(list, command_line, console.console()).kind, InterpretResult::kDone)
        << c.tail;
    const Planned planned = plan(std::move(command_line));
    ASSERT_TRUE(planned.refusal) << c.tail;
    EXPECT_EQ(planned.refusal->of, c.of) << c.tail;
    EXPECT_EQ(planned.refusal->clear_screen, c.of == Refusal::kSearch) << c.tail;
    EXPECT_EQ(planned.listing.empty(), !c.listing) << c.tail;
    if (!c.message.empty()) {
      EXPECT_EQ(planned.refusal->message, c.message) << c.tail;
    }
    // run_setup hands this line to the outcome beside the message, so each kind of refusal has to
    // fill it.
    EXPECT_FALSE(planned.refusal->line.empty()) << c.tail;
  }
}

}  // namespace
}  // namespace siftone
