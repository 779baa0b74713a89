#include "setup/run_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "platform/testing.h"
#include "setup/file_setup.h"

namespace siftone {
namespace {

constexpr std::string_view kShippedWords = "/-V /-I /UNIQUE ****";

using testing::CapturedConsole;
using testing::TempDir;

// The /DEBUG lines and the messages name the words as typed: on a
// terminal their control bytes are shown printable, the operator entries'
// zero text as blanks; redirected, every byte is kept.
TEST(RunSetup, WordsFromTheCommandLineOnATerminal) {
  const std::vector<std::string> args = {"/DEBUG",     "nothere.txt", "out.txt", "/IN",
                                         "\x1b]2;t\a", "OR",          "b"};
  const std::string nuls(18, '\0'), blanks(18, ' '), pad(12, ' ');
  struct Case {
    bool terminal;
    std::vector<std::string> lines;  // among the lines of the screen
  } cases[] = {
      // The word is the 9th, after the four of the options block.
      {true,
       {"Parm 9        ^[]2;t^G", "^[]2;t^G" + pad + "  Len= 6 Pos= 0 Op1= 0 Op2= 0 Cond= 0",
        blanks + "  Len= 0 Pos= 0 Op1= 1 Op2= 2 Cond= 4", "Input file name:  NOTHERE.TXT"}},
      {false,
       {"Parm 9        \x1b]2;t\a", "\x1b]2;t\a" + pad + "  Len= 6 Pos= 0 Op1= 0 Op2= 0 Cond= 0",
        nuls + "  Len= 0 Pos= 0 Op1= 1 Op2= 2 Cond= 4"}},
  };
  for (const Case& c : cases) {
    CapturedConsole console(c.terminal);
    testing::ScriptedKeyboard keyboard({});
    OpenFiles files;
    RunPlan plan;
    SetupOutcome outcome =
        run_setup(std::string(kShippedWords), args, {}, &plan, console.console(), keyboard, files);
    EXPECT_EQ(outcome.message, "Input data file not found");
    const std::string screen = console.text();
    for (const std::string& line : c.lines)
      EXPECT_NE(screen.find(line + "\n"), std::string::npos) << line << " in:\n" << screen;
  }
}

// A fatal error of the set-up is not an outcome: it unwinds to the driver,
// with the cause and the location of the failing step.
TEST(RunSetup, AFatalErrorUnwinds) {
  TempDir dir;
  const std::string in = dir / "in.txt";
  testing::write_file(in, "a\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string cause, location;
  } cases[] = {
      {{in, dir / "no/out.txt"}, "Path not found", "1F00:0120"},
      {{in, in, "/OVERWRITE"}, "File already open", "2A00:0410"},
  };
  for (const Case& c : cases) {
    CapturedConsole console;
    testing::ScriptedKeyboard keyboard({});
    OpenFiles files;
    RunPlan plan;
    try {
      run_setup(std::string(kShippedWords), c.args, {}, &plan, console.console(), keyboard, files);
      ADD_FAILURE() << c.cause << ": no fatal error";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.cause, c.cause);
      EXPECT_EQ(location_text(error.part, error.step), c.location) << c.cause;
    }
  }
}

}  // namespace
}  // namespace siftone
