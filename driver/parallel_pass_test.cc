#include "driver/parallel_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/parallel_testing.h"
#include "text/unit_cutter.h"

namespace siftone {
namespace {

using testing::Draw;
using testing::PassOutcome;
using testing::ScriptedKeyboard;
using testing::visible;

const TextMode kModes[] = {TextMode::kDos, TextMode::kLinux, TextMode::kNul};

// A quiet run in `mode`, searching for `word` (lowercase) unless it is "".
RunPlan quiet_plan(TextMode mode, const std::string& word) {
  RunPlan plan;
  plan.console.quiet = true;
  plan.text_mode = mode;
  if (!word.empty()) {
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    Message message, listing;
    EXPECT_TRUE(plan.search.expression.take_word(word, upper, false, &message));
    EXPECT_TRUE(plan.search.expression.finish(false, false, &listing, &message));
  }
  return plan;
}

// A cut is where a line begins whatever came before the window; window[0]
// is only the byte before.
TEST(UnitCutter, FirstCut) {
  struct Case {
    TextMode mode;
    std::string window;
    size_t cut;
  } cases[] = {
      {TextMode::kLinux, "a\nb", 2},
      {TextMode::kLinux, "\nab", 1},
      {TextMode::kLinux, "abc", kNoCut},
      {TextMode::kLinux, "ab\n", kNoCut},  // the last byte: the next window looks again
      {TextMode::kLinux, std::string("a\0b\rc\nd", 7), 6},
      {TextMode::kNul, std::string("a\0b", 3), 2},
      {TextMode::kNul, std::string("\0ab", 3), 1},
      {TextMode::kNul, "a\r\nb\nc", kNoCut},  // CR and LF are the record's bytes
      {TextMode::kNul, std::string("ab\0", 3), kNoCut},
      {TextMode::kNul, std::string("\0\0", 2), 1},
      {TextMode::kDos, "a\r\nb", 3},
      {TextMode::kDos, "a\rb", 2},
      {TextMode::kDos, "\r\r\nb", 3},  // after a CR a CR ends a line
      {TextMode::kDos, "a\r\n\r", 3},  // what follows a CR LF does not matter
      {TextMode::kDos, "a\r\n\0", 3},
      {TextMode::kDos, "\n\rab", kNoCut},    // the CR may follow a line feed of the line
      {TextMode::kDos, "\0\rab", kNoCut},    // the byte before the NUL decides
      {TextMode::kDos, "a\r\0\nb", kNoCut},  // the LF after the NUL belongs to the line end
      {TextMode::kDos, "a\r", kNoCut},       // what follows is not in the window
      {TextMode::kDos, "a\r\n", 3},          // a cut may stand right after the window
      {TextMode::kDos, "\rab", kNoCut},      // offset 0 is only the byte before
      {TextMode::kDos, "\n\rx\ry", 4},       // the first CR is no cut, the second is
      {TextMode::kDos, "\x1a\rab", kNoCut},
      {TextMode::kDos, std::string("a\r\n\x1a", 4), 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(first_cut(c.mode, c.window.data(), c.window.size()), c.cut)
        << visible(c.window) << " mode " << static_cast<int>(c.mode);
}

// The units follow each other without a gap from the start of the file to
// its end, whatever the sizes; only the last may be empty. In DOS text an
// end-of-file mark within a unit is the reader's to find, one in a window
// ends the last unit right after it.
TEST(UnitCutter, UnitsCoverTheFile) {
  Draw draw(7);
  for (int round = 0; round < 200; ++round) {
    const std::string text = testing::random_text(draw, draw.below(40));
    testing::TempDir dir;
    testing::write_file(dir / "in.txt", text);
    InputFile input;
    ASSERT_TRUE(input.open(dir / "in.txt"));
    const TextMode mode = kModes[draw.below(3)];
    const PositionalFile file(input.fd());
    UnitCutter cutter(file, mode, 1 + draw.below(9), 2 + draw.below(5));
    UnitCutter::Unit unit;
    off_t at = 0;
    bool last = false;
    while (cutter.next(&unit)) {
      ASSERT_FALSE(last);
      EXPECT_EQ(unit.begin, at);
      EXPECT_TRUE(unit.end > unit.begin || unit.last) << visible(text);
      at = unit.end;
      last = unit.last;
    }
    EXPECT_TRUE(last);
    if (mode != TextMode::kDos || text.find('\x1a') == std::string::npos) {
      EXPECT_GE(static_cast<size_t>(at), text.size()) << visible(text);
    }
  }
}

// A line far longer than a unit, in Linux text and NUL-ended records, is
// handed out open, alone, before its end is known; the next unit begins
// right after its line end (an empty last unit where it runs to the file's
// end). DOS text never opens a unit. The parallel pass reads such a line
// as the one pass does.
TEST(UnitCutter, ALongLineIsHandedOutOpen) {
  const std::string long_line(3 << 20, 'y');
  for (TextMode mode : kModes) {
    const char end = mode == TextMode::kNul ? '\0' : '\n';
    std::string shorts;
    for (int i = 0; i < 30000; ++i) shorts += "line " + std::to_string(i / 2) + end;
    for (const bool at_the_end : {false, true}) {
      const std::string text =
          shorts + long_line + (at_the_end ? std::string() : std::string(1, end) + shorts);
      testing::TempDir dir;
      testing::write_file(dir / "in.txt", text);
      InputFile input;
      ASSERT_TRUE(input.open(dir / "in.txt"));
      const PositionalFile file(input.fd());
      UnitCutter cutter(file, mode, 64 * 1024, 4096, true);
      UnitCutter::Unit unit;
      off_t at = 0;
      int open = 0;
      bool last = false;
      while (!last && cutter.next(&unit)) {
        EXPECT_EQ(unit.begin, at);
        if (unit.open) {
          ++open;
          EXPECT_EQ(static_cast<size_t>(unit.begin), shorts.size());
          // Its end is where the next unit begins.
          at = static_cast<off_t>(shorts.size() + long_line.size() + (at_the_end ? 0 : 1));
          continue;
        }
        at = unit.end;
        last = unit.last;
      }
      EXPECT_TRUE(last);
      // (The last unit may end past the file's end, as in UnitsCoverTheFile.)
      EXPECT_GE(static_cast<size_t>(at), text.size());
      EXPECT_EQ(open, mode == TextMode::kDos ? 0 : 1) << static_cast<int>(mode);
      for (const bool search : {false, true}) {
        const RunPlan plan = quiet_plan(mode, search ? "y" : "");
        ParallelShape shape;
        shape.unit_size = 64 * 1024;
        shape.workers = 3;
        const PassOutcome one = testing::run_pass(text, plan, std::nullopt);
        const PassOutcome parallel = testing::run_pass(text, plan, shape);
        EXPECT_EQ(parallel.output == one.output, true) << static_cast<int>(mode);
        EXPECT_EQ(parallel.counts, one.counts) << static_cast<int>(mode);
      }
    }
  }
}

// The parallel pass in units of a few bytes against the one pass, on
// random texts and switch sets: the same bytes and the same counts.
TEST(ParallelPass, SameAsTheOnePass) {
  Draw draw(19);
  for (int round = 0; round < 400; ++round) {
    const std::string text = testing::random_text(draw, draw.below(60));
    const RunPlan plan = testing::random_plan(draw, false);
    const ParallelShape shape = testing::tiny_shape(draw);
    const bool smart = draw.chance(30);
    RunPlan loud = plan;
    loud.console.quiet = !smart || draw.chance(50);
    const PassOutcome one = testing::run_pass(text, plan, std::nullopt);
    const PassOutcome parallel = testing::run_pass(text, loud, shape, smart);
    const PassOutcome reference = testing::reference_pass(text, plan);
    const std::string name = "round " + std::to_string(round) + " units of " +
                             std::to_string(shape.unit_size) + ": " + visible(text);
    EXPECT_EQ(one.output, reference.output) << name;
    EXPECT_EQ(one.counts, reference.counts) << name;
    EXPECT_EQ(parallel.output, one.output) << name;
    EXPECT_EQ(parallel.counts, one.counts) << name;
    EXPECT_EQ(parallel.one_record_with_line_feeds, one.one_record_with_line_feeds) << name;
    EXPECT_EQ(static_cast<int>(parallel.ending), static_cast<int>(Ending::kFinished)) << name;
  }
}

// With the run switches (counts, run sizes, the whole run, folded and
// field keys) against the reference loop.
TEST(ParallelPass, RunSwitchesAsTheReference) {
  Draw draw(23);
  for (int round = 0; round < 400; ++round) {
    const std::string text = testing::random_text(draw, draw.below(60));
    const RunPlan plan = testing::random_plan(draw, true);
    const ParallelShape shape = testing::tiny_shape(draw);
    const PassOutcome parallel = testing::run_pass(text, plan, shape);
    const PassOutcome reference = testing::reference_pass(text, plan);
    const std::string name = "round " + std::to_string(round) + ": " + visible(text);
    EXPECT_EQ(parallel.output, reference.output) << name;
    EXPECT_EQ(parallel.counts, reference.counts) << name;
  }
}

// The default units on a text of many units, each worker count; with a
// search, whose lines a worker tests a batch at a time (a unit holds many
// batches).
TEST(ParallelPass, DefaultUnits) {
  Draw draw(5);
  const std::string text = testing::random_text(draw, 400000);
  for (int workers : {1, 2, 4}) {
    for (TextMode mode : kModes) {
      for (const bool search : {false, true}) {
        const RunPlan plan = quiet_plan(mode, search ? "ab" : "");
        ParallelShape shape;
        shape.workers = workers;
        const PassOutcome one = testing::run_pass(text, plan, std::nullopt);
        const PassOutcome parallel = testing::run_pass(text, plan, shape);
        EXPECT_EQ(parallel.output, one.output) << workers << " search " << search;
        EXPECT_EQ(parallel.counts, one.counts) << workers << " search " << search;
      }
    }
  }
}

// Esc between units: the output is what the one pass wrote up to a record
// end, and the counts shown are those of exactly that output.
TEST(ParallelPass, EscapeLeavesAWholeLinePrefix) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "key " + std::to_string(i / 3) + "\r\n";
  RunPlan plan;
  plan.console.quiet = false;
  const PassOutcome whole = testing::run_pass(text, plan, std::nullopt);
  for (int polls : {1, 2, 5, 20}) {
    std::vector<ScriptedKeyboard::Entry> keys(static_cast<size_t>(polls - 1),
                                              ScriptedKeyboard::nothing());
    keys.push_back(ScriptedKeyboard::key(27));
    ParallelShape shape;
    shape.unit_size = 64;
    shape.workers = 2;
    const PassOutcome stopped = testing::run_pass(text, plan, shape, true, keys);
    EXPECT_EQ(static_cast<int>(stopped.ending), static_cast<int>(Ending::kEscape));
    EXPECT_EQ(whole.output.compare(0, stopped.output.size(), stopped.output), 0) << polls;
    EXPECT_TRUE(stopped.output.empty() || stopped.output.back() == '\n') << polls;
    size_t lines = 0;
    for (char c : stopped.output) lines += c == '\n';
    EXPECT_LT(lines, 100u) << polls;
    if (polls == 1) {
      EXPECT_EQ(stopped.counts, "") << "nothing was shown before the first unit";
    } else {
      EXPECT_NE(
          stopped.counts.find("Written " + std::string(6 - std::to_string(lines).size(), ' ') +
                              std::to_string(lines)),
          std::string::npos)
          << stopped.counts << " for " << lines << " lines";
    }
  }
}

}  // namespace
}  // namespace siftone
