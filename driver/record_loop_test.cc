/*
 * Runs filter_records on real files in a temporary directory, with a scripted keyboard and a
 * captured console. Each case compares how the run ended, what the screen showed and which lines
 * reached the output, so a record counted but not written, or the reverse, shows up.
 */
#include "driver/record_loop.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/testing.h"
#include "setup/file_setup.h"
#include "setup/plan.h"

namespace siftone {
namespace {

using testing::CapturedConsole;
using testing::ScriptedKeyboard;
using testing::TempDir;
using Entry = ScriptedKeyboard::Entry;

// Masks the clock times, which differ from run to run: "12:34:56: Done" becomes "hh:mm:ss: Done".
std::string without_times(const std::string& screen) {
  return std::regex_replace(screen, std::regex("\\d\\d:\\d\\d:\\d\\d: "), "hh:mm:ss: ");
}

// One poll per record, before the record is counted: Esc stops the loop
// with the records before it counted and written; every other key, plain
// or extended, is ignored.
TEST(RecordLoop, KeysDuringTheRun) {
  const Entry esc = ScriptedKeyboard::key(27), none = ScriptedKeyboard::nothing();
  const std::string head = "Writing out UNIQUE\nhh:mm:ss: Begin: \n";
  // Dups stays 0 because the three input lines all differ.
  auto progress = [](int records, int written) {
    return "Records in      " + std::to_string(records) + "   Dups       0   Written      " +
           std::to_string(written) + "\n";
  };
  struct Case {
    const char* name;
    // One entry answers one poll: with {none, none, esc}, records 1 and 2 are written and Esc is
    // taken before record 3 counts.
    std::vector<Entry> keys;
    Ending ending;
    // A finished run shows its totals twice, after the third record and again at the end; an
    // escaped run has no closing totals.
    std::string screen;
    std::string output;
  } cases[] = {
      {"no keys",
       {},
       Ending::kFinished,
       head + progress(1, 1) + progress(2, 2) + progress(3, 3) + progress(3, 3) +
           "\nhh:mm:ss: Done\n",
       "a\r\nb\r\nc\r\n"},
      {"Esc at the first record",
       {esc},
       Ending::kEscape,
       head + "Escape pressed.  Aborting...\nhh:mm:ss: Done\n",
       ""},
      {"Esc at the third record",
       {none, none, esc},
       Ending::kEscape,
       head + progress(1, 1) + progress(2, 2) + "Escape pressed.  Aborting...\nhh:mm:ss: Done\n",
       "a\r\nb\r\n"},
      {"other keys are ignored",
       {ScriptedKeyboard::key('q'), ScriptedKeyboard::extended(72), ScriptedKeyboard::key('\r')},
       Ending::kFinished,
       head + progress(1, 1) + progress(2, 2) + progress(3, 3) + progress(3, 3) +
           "\nhh:mm:ss: Done\n",
       "a\r\nb\r\nc\r\n"},
  };
  for (Case& c : cases) {
    TempDir dir;
    testing::write_file(dir / "in.txt", "a\r\nb\r\nc\r\n");
    RunPlan plan;
    OpenFiles files;
    ASSERT_TRUE(files.input.open(dir / "in.txt"));
    files.output_channel.open(dir / "out.txt", OutputChannel::Mode::kFromStart, true);
    files.output_channel.commit();
    CapturedConsole console;
    ScriptedKeyboard keyboard(c.keys);
    RunEnd end = filter_records(plan, console.console(), keyboard, files);
    // An Esc ending leaves the output open, so it is closed before being read back.
    files.output.close();
    EXPECT_EQ(static_cast<int>(end.ending), static_cast<int>(c.ending)) << c.name;
    EXPECT_EQ(without_times(console.text()), c.screen) << c.name;
    EXPECT_EQ(testing::read_file(dir / "out.txt"), c.output) << c.name;
  }
}

}  // namespace
}  // namespace siftone
