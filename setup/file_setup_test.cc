/*
 * Runs set_up_files on real files in a temporary directory, with a scripted keyboard for the
 * answers and a captured console for the screen. Each test fills a FilePlan, whose shown names
 * differ from its paths, and compares the kind of outcome and the exact console text. The
 * disposition test also writes a line through the opened output and reads the file back, so it
 * covers the way from the question to the bytes on disk.
 */
#include "setup/file_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing.h"

namespace siftone {
namespace {

using testing::CapturedConsole;
using testing::ScriptedKeyboard;
using testing::TempDir;
using Entry = ScriptedKeyboard::Entry;

// Turns the kind into the word used in the case tables, so a failed comparison prints words and
// not numbers. The switch has no default, which lets a compiler warn when an enumerator has no
// case; the "?" matches no expected word.
const char* kind_name(SetupOutcome::Kind kind) {
  switch (kind) {
    case SetupOutcome::kReady: return "ready";
    case SetupOutcome::kHelpAsked: return "help";
    case SetupOutcome::kError: return "error";
    case SetupOutcome::kRefused: return "refused";
    case SetupOutcome::kQuit: return "quit";
    case SetupOutcome::kNoAnswer: return "no answer";
    case SetupOutcome::kSignal: return "signal";
  }
  return "?";
}

// The overwrite prompt asks until it gets O, A, Q or N in either case;
// every key it is given is echoed on the prompt's line.
TEST(FileSetup, OverwritePromptAndDispositions) {
  // Both lines belong to one asking, and the text has no line end because the echo of the key
  // supplies it. A row whose keyboard gives no key therefore ends in ask alone.
  const std::string ask =
      "Output file OUT.TXT already exists.\nOverwrite, Append to, or Quit (O,A,Q)? ";
  // Expected in each row, the refused one too: both names are shown before the disposition decides
  // anything.
  const std::string echo = "Input file name:  IN.TXT\nOutput file name: OUT.TXT\n";
  struct Case {
    const char* name;
    Disposition disposition;
    bool exists;
    std::vector<Entry> keys;
    const char* kind;
    // A std::string, since an extended key puts a NUL on the screen: extended(72) is expected as
    // NUL, H and a line end. That piece is built with its length, 3; without it the literal would
    // end at the NUL and give an empty string.
    std::string screen;
    std::string output_after;  // after a line is written and the file closed
  } cases[] = {
      {"O overwrites",
       Disposition::kAsk,
       true,
       {ScriptedKeyboard::key('O')},
       "ready",
       echo + ask + "O\n",
       "new\r\n"},
      {"a appends",
       Disposition::kAsk,
       true,
       {ScriptedKeyboard::key('a')},
       "ready",
       echo + ask + "a\n",
       "old\r\nnew\r\n"},
      {"q quits",
       Disposition::kAsk,
       true,
       {ScriptedKeyboard::key('q')},
       "quit",
       echo + ask + "q\n",
       "old\r\n"},
      {"N quits",
       Disposition::kAsk,
       true,
       {ScriptedKeyboard::key('N')},
       "quit",
       echo + ask + "N\n",
       "old\r\n"},
      {"other keys ask again",
       Disposition::kAsk,
       true,
       {ScriptedKeyboard::key('x'), ScriptedKeyboard::extended(72), ScriptedKeyboard::key('o')},
       "ready",
       echo + ask + "x\n" + ask + std::string("\0H\n", 3) + ask + "o\n",
       "new\r\n"},
      {"no key can come", Disposition::kAsk, true, {}, "no answer", echo + ask, "old\r\n"},
      {"a signal at the prompt",
       Disposition::kAsk,
       true,
       {ScriptedKeyboard::signal()},
       "signal",
       echo + ask,
       "old\r\n"},
      {"no question for a new file", Disposition::kAsk, false, {}, "ready", echo, "new\r\n"},
      {"/-OVERWRITE refuses", Disposition::kRefuse, true, {}, "refused", echo, "old\r\n"},
      {"/-OVERWRITE on a new file", Disposition::kRefuse, false, {}, "ready", echo, "new\r\n"},
      {"/APPEND", Disposition::kAppend, true, {}, "ready", echo, "old\r\nnew\r\n"},
      {"/OVERWRITE", Disposition::kOverwrite, true, {}, "ready", echo, "new\r\n"},
  };
  for (Case& c : cases) {
    // A new directory for each row keeps the out.txt of one row from being the existing file of
    // the next.
    TempDir dir;
    testing::write_file(dir / "in.txt", "line\r\n");
    if (c.exists) testing::write_file(dir / "out.txt", "old\r\n");
    FilePlan plan;
    plan.input_name = "IN.TXT";
    plan.output_name = "OUT.TXT";
    plan.input_path = dir / "in.txt";
    plan.output_path = dir / "out.txt";
    plan.disposition = c.disposition;
    CapturedConsole console;
    // Rows that expect no question have an empty script, so a prompt shown by mistake would end as
    // "no answer" and fail the row.
    ScriptedKeyboard keyboard(c.keys);
    OpenFiles files;
    SetupOutcome outcome = set_up_files(plan, TextMode::kDos, console.console(), keyboard, files);
    EXPECT_STREQ(kind_name(outcome.kind), c.kind) << c.name;
    EXPECT_EQ(console.text(), c.screen) << c.name;
    // The refusal comes back in the outcome and is not on the console: the refused row expects
    // just the two names there.
    if (outcome.kind == SetupOutcome::kRefused) {
      EXPECT_EQ(outcome.message, "Output file already exists.  Specify /OVERWRITE next time");
    }
    if (outcome.kind == SetupOutcome::kReady) {
      files.output_channel.commit();
      files.output.write_line("new");
      files.output.close();
    }
    // An existing file is read back after every outcome. For quit, signal, no answer and refused
    // it must still hold the old line alone, which shows that nothing truncates it before the
    // choice is made.
    if (c.exists || outcome.kind == SetupOutcome::kReady) {
      EXPECT_EQ(testing::read_file(dir / "out.txt"), c.output_after) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << c.name;
    }
  }
}

TEST(FileSetup, MessagesBeforeAnythingIsOpened) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string input, output;
    std::string message;
    std::string screen;
  } cases[] = {
      {"no output name", "IN", "", "Did not specify enough parameters.", ""},
      {"no file names at all", "", "", "Did not specify enough parameters.", ""},
      {"input missing", "MISSING", "OUT", "Input data file not found",
       "Input file name:  MISSING\n"},
      {"input is a directory", ".", "OUT", "Input data file not found", "Input file name:  .\n"},
  };
  for (Case& c : cases) {
    FilePlan plan;
    plan.input_name = c.input;
    plan.output_name = c.output;
    // For "." the path is the temporary directory itself. IN is never created either, yet with no
    // output name the parameter message is expected, so the names are checked before the input is
    // looked for.
    plan.input_path = c.input == "." ? dir / "" : dir / c.input;
    plan.output_path = dir / c.output;
    CapturedConsole console;
    ScriptedKeyboard keyboard({});
    OpenFiles files;
    SetupOutcome outcome = set_up_files(plan, TextMode::kDos, console.console(), keyboard, files);
    EXPECT_STREQ(kind_name(outcome.kind), "error") << c.name;
    EXPECT_EQ(outcome.message, c.message) << c.name;
    EXPECT_EQ(console.text(), c.screen) << c.name;
    EXPECT_FALSE(files.output.is_open()) << c.name;
  }
}

// On a terminal the names and the keys echoed at the prompt are shown in
// their printable form; the program's own texts, Enter's line end and the
// extended key's NUL (a blank) are as they were.
TEST(FileSetup, OutsideTextsOnATerminal) {
  const std::string question = "Overwrite, Append to, or Quit (O,A,Q)? ";
  const std::string exists = "Output file OUT\x1b(0.TXT already exists.\n";
  // A control byte is shown as ^ and the character 64 above it: ESC is 27, and 27 + 64 = 91 is [.
  // The same sum gives ^G for 7, ^H for 8, ^N for 14 and ^X for 24.
  const std::string shown_exists = "Output file OUT^[(0.TXT already exists.\n";
  struct Case {
    const char* name;
    bool terminal;
    std::vector<Entry> keys;
    std::string screen;
  } cases[] = {
      {"keys on a terminal",
       true,
       {ScriptedKeyboard::key(27), ScriptedKeyboard::key(7), ScriptedKeyboard::key('\b'),
        ScriptedKeyboard::key(14), ScriptedKeyboard::key('\r'), ScriptedKeyboard::extended(72),
        ScriptedKeyboard::extended(24), ScriptedKeyboard::key('q')},
       "Input file name:  IN^[[31MRED.TXT\nOutput file name: OUT^[(0.TXT\n" + shown_exists +
           question + "^[\n" + shown_exists + question + "^G\n" + shown_exists + question + "^H\n" +
           shown_exists + question + "^N\n" + shown_exists + question + "\r\n" + shown_exists +
           question + " H\n" + shown_exists + question + " ^X\n" + shown_exists + question + "q\n"},
      {"redirected",
       false,
       {ScriptedKeyboard::key(27), ScriptedKeyboard::key('q')},
       "Input file name:  IN\x1b[31MRED.TXT\nOutput file name: OUT\x1b(0.TXT\n" + exists +
           question + "\x1b\n" + exists + question + "q\n"},
  };
  for (Case& c : cases) {
    TempDir dir;
    testing::write_file(dir / "in.txt", "line\r\n");
    testing::write_file(dir / "out.txt", "old\r\n");
    FilePlan plan;
    plan.input_name = "IN\x1b[31MRED.TXT";
    plan.output_name = "OUT\x1b(0.TXT";
    plan.input_path = dir / "in.txt";
    plan.output_path = dir / "out.txt";
    CapturedConsole console(c.terminal);
    ScriptedKeyboard keyboard(c.keys, c.terminal);
    OpenFiles files;
    SetupOutcome outcome = set_up_files(plan, TextMode::kDos, console.console(), keyboard, files);
    EXPECT_STREQ(kind_name(outcome.kind), "quit") << c.name;
    EXPECT_EQ(console.text(), c.screen) << c.name;
  }
}

// Stopped and continued in the foreground at the prompt: the message and
// the question again, below what the shell wrote meanwhile.
TEST(FileSetup, PromptShownAgainAfterAStop) {
  TempDir dir;
  testing::write_file(dir / "in.txt", "line\r\n");
  testing::write_file(dir / "out.txt", "old\r\n");
  FilePlan plan;
  plan.input_name = "IN.TXT";
  plan.output_name = "OUT.TXT";
  plan.input_path = dir / "in.txt";
  plan.output_path = dir / "out.txt";
  CapturedConsole console(true);
  ScriptedKeyboard keyboard({ScriptedKeyboard::resumed(), ScriptedKeyboard::key('q')}, true);
  OpenFiles files;
  EXPECT_STREQ(
      kind_name(set_up_files(plan, TextMode::kDos, console.console(), keyboard, files).kind),
      "quit");
  const std::string ask =
      "Output file OUT.TXT already exists.\nOverwrite, Append to, or Quit (O,A,Q)? ";
  // The two askings stand side by side with no line end between them, because the stop gave no key
  // to echo.
  EXPECT_EQ(console.text(),
            "Input file name:  IN.TXT\nOutput file name: OUT.TXT\n" + ask + ask + "q\n");
}

}  // namespace
}  // namespace siftone
