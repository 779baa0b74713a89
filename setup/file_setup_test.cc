#include "setup/file_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/testing.h"

namespace siftone {
namespace {

using testing::CapturedConsole;
using testing::ScriptedKeyboard;
using testing::TempDir;
using Entry = ScriptedKeyboard::Entry;

const char* kind_name(SetupOutcome::Kind kind) {
  switch (kind) {
    case SetupOutcome::kReady: return "ready";
    case SetupOutcome::kHelpAsked: return "help";
    case SetupOutcome::kError: return "error";
    case SetupOutcome::kRefused: return "refused";
    case SetupOutcome::kQuit: return "quit";
    case SetupOutcome::kNoAnswer: return "no answer";
    case SetupOutcome::kSignal: return "signal";
    case SetupOutcome::kFatal: return "fatal";
  }
  return "?";
}

// The overwrite prompt asks until it gets O, A, Q or N in either case;
// every key it is given is echoed on the prompt's line.
TEST(FileSetup, OverwritePromptAndDispositions) {
  const std::string ask =
      "Output file OUT.TXT already exists.\nOverwrite, Append to, or Quit (O,A,Q)? ";
  const std::string echo = "Input file name:  IN.TXT\nOutput file name: OUT.TXT\n";
  struct Case {
    const char* name;
    Disposition disposition;
    bool exists;
    std::vector<Entry> keys;
    const char* kind;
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
    TempDir dir;
    testing::write_file(dir / "in.txt", "line\r\n");
    if (c.exists) testing::write_file(dir / "out.txt", "old\r\n");
    Settings settings;
    settings.input_name = "IN.TXT";
    settings.output_name = "OUT.TXT";
    settings.input_path = dir / "in.txt";
    settings.output_path = dir / "out.txt";
    settings.disposition = c.disposition;
    CapturedConsole console;
    ScriptedKeyboard keyboard(c.keys);
    OpenFiles files;
    SetupOutcome outcome = set_up_files(settings, console.console(), keyboard, files);
    EXPECT_STREQ(kind_name(outcome.kind), c.kind) << c.name;
    EXPECT_EQ(console.text(), c.screen) << c.name;
    if (outcome.kind == SetupOutcome::kRefused) {
      EXPECT_EQ(outcome.message, "Output file already exists.  Specify /OVERWRITE next time");
    }
    if (outcome.kind == SetupOutcome::kReady) {
      files.output.commit();
      files.output.write_line("new");
      files.output.close();
    }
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
    Settings settings;
    settings.input_name = c.input;
    settings.output_name = c.output;
    settings.input_path = c.input == "." ? dir / "" : dir / c.input;
    settings.output_path = dir / c.output;
    CapturedConsole console;
    ScriptedKeyboard keyboard({});
    OpenFiles files;
    SetupOutcome outcome = set_up_files(settings, console.console(), keyboard, files);
    EXPECT_STREQ(kind_name(outcome.kind), "error") << c.name;
    EXPECT_EQ(outcome.message, c.message) << c.name;
    EXPECT_EQ(console.text(), c.screen) << c.name;
    EXPECT_FALSE(files.output.is_open()) << c.name;
  }
}

}  // namespace
}  // namespace siftone
