#include "setup/first_look.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace siftone {
namespace {

constexpr char kShippedWords[] = "/-V /-I /UNIQUE ****";

// The first look finds --version and the standard streams among the file
// names, as the interpreter reads the words; a name left out is a
// standard stream (the input only when standard input is no terminal).
TEST(FirstLook, VersionAndTheStandardStreams) {
  struct Case {
    std::vector<std::string> args;
    bool version, input_is_stdin, output_is_stdout;
    bool stdin_is_terminal = true;
  } cases[] = {
      {{}, false, false, false},
      {{}, false, true, true, false},
      {{"in.txt"}, false, false, true},
      {{"in.txt"}, false, false, true, false},
      {{"--lf"}, false, true, true, false},
      {{"--version"}, true, false, false, false},
      {{"in.txt", "out.txt"}, false, false, false},
      {{"--version"}, true, false, false},
      {{"in.txt", "out.txt", "--VERSION"}, true, false, false},
      {{"/?", "--version"}, false, false, false},  // the help word stops the walk first
      {{"-", "out.txt"}, false, true, false},
      {{"in.txt", "-"}, false, false, true},
      {{"-", "-", "/Q"}, false, true, true},
      {{"in.txt", "out.txt", "/IN", "-"}, false, false, false},  // a search word
  };
  for (const Case& c : cases) {
    const FirstLook look = look_at_command_line(kShippedWords, c.args, c.stdin_is_terminal);
    const std::string name = (c.args.empty() ? "(none)" : c.args[0]) +
                             (c.stdin_is_terminal ? "" : " (standard input redirected)");
    EXPECT_EQ(look.version, c.version) << name;
    EXPECT_EQ(look.input_is_stdin, c.input_is_stdin) << name;
    EXPECT_EQ(look.output_is_stdout, c.output_is_stdout) << name;
  }
}

// --help and -h are answered before anything is shown; /SILENT silences
// the run unless the help was asked for.
TEST(FirstLook, LinuxHelpAndSilence) {
  struct Case {
    std::vector<std::string> args;
    bool linux_help, silent;
  } cases[] = {
      {{"--help"}, true, false},
      {{"-h"}, true, false},
      {{"in.txt", "out.txt", "--HELP"}, true, false},
      {{"/HELP"}, false, false},  // the DOS pages, on the console
      {{"in.txt", "out.txt", "/SILENT"}, false, true},
      {{"in.txt", "out.txt", "--silent"}, false, true},
      {{"in.txt", "out.txt", "/SILENT", "/-SILENT"}, false, false},
      {{"/SILENT", "/?"}, false, false},  // help words still show the help
      {{"/SILENT", "--help"}, true, true},
      {{"/SILENT", "in.txt", "out.txt", "/GROUP=0"}, false, true},  // an error: silent
      // Data on standard output: silent unless /-SILENT asks for the console.
      {{"in.txt", "-"}, false, true},
      {{"in.txt"}, false, true},
      {{"in.txt", "-", "--no-silent"}, false, false},
      {{"in.txt", "-", "/-SILENT"}, false, false},
      {{"in.txt", "-", "/?"}, false, false},
  };
  for (const Case& c : cases) {
    const FirstLook look = look_at_command_line(kShippedWords, c.args, true);
    EXPECT_EQ(look.linux_help, c.linux_help) << c.args.back();
    EXPECT_EQ(look.silent, c.silent) << c.args.back();
  }
}

}  // namespace
}  // namespace siftone
