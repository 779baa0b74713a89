#include "driver/unsorted_parallel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/parallel_testing.h"

namespace siftone {
namespace {

using testing::Draw;
using testing::PassOutcome;
using testing::ScriptedKeyboard;
using testing::visible;

void expect_same(const PassOutcome& parallel, const PassOutcome& one, const std::string& name) {
  EXPECT_EQ(parallel.output, one.output) << name;
  EXPECT_EQ(parallel.counts, one.counts) << name;
  EXPECT_EQ(parallel.one_record_with_line_feeds, one.one_record_with_line_feeds) << name;
  EXPECT_EQ(parallel.unclosed_quote_lines, one.unclosed_quote_lines) << name;
  EXPECT_EQ(static_cast<int>(parallel.ending), static_cast<int>(one.ending)) << name;
}

// In units of a few bytes, on random texts (DOS, Linux and NUL text, the
// end-of-file mark) and switch sets: streaming, the totals of two reads,
// header lines, /LINES, the search, column, field and CSV keys, /FOLD.
TEST(UnsortedParallel, SameAsTheOnePass) {
  Draw draw(26);
  for (int round = 0; round < 600; ++round) {
    const std::string text = testing::random_text(draw, draw.below(60));
    const RunPlan plan = testing::random_unsorted_plan(draw);
    const ParallelShape shape = testing::tiny_shape(draw);
    const bool smart = draw.chance(30);
    RunPlan loud = plan;
    loud.console.quiet = !smart || draw.chance(50);
    const PassOutcome one = testing::run_one_pass(text, plan);
    const PassOutcome parallel = testing::run_unsorted_pass(text, loud, shape, smart);
    expect_same(parallel, one,
                "round " + std::to_string(round) + " units of " + std::to_string(shape.unit_size) +
                    ", " + std::to_string(shape.workers) + " workers: " + visible(text));
  }
}

// A quiet /UNSORTED plan over Linux text, /COUNT when `count`.
RunPlan linux_plan(bool count) {
  RunPlan plan;
  plan.console.quiet = true;
  plan.text_mode = TextMode::kLinux;
  plan.unsorted = true;
  plan.rules.count = count;
  return plan;
}

// CSV lines whose quotes do not close are counted once each, on the first
// read alone.
TEST(UnsortedParallel, UnclosedQuotes) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += i % 7 == 0 ? "a,\"b" + std::to_string(i % 3) + "\n" : "a,b\n";
  for (const bool count : {false, true}) {
    RunPlan plan = linux_plan(count);
    plan.key.source = KeySpec::Source::kFields;
    plan.key.ranges = {{2, 2}};
    plan.key.separator.csv = true;
    plan.key.separator.byte = ',';
    ParallelShape shape;
    shape.unit_size = 16;
    shape.workers = 3;
    const PassOutcome one = testing::run_one_pass(text, plan);
    EXPECT_EQ(one.unclosed_quote_lines, 29);
    expect_same(testing::run_unsorted_pass(text, plan, shape), one, count ? "/COUNT" : "streaming");
  }
}

// The default units on a text of many units, each worker count, each way.
TEST(UnsortedParallel, DefaultUnits) {
  Draw draw(5);
  std::string text;
  for (int i = 0; i < 300000; ++i) text += "key " + std::to_string(draw.below(40000)) + "\n";
  for (int workers : {1, 2, 4}) {
    for (const bool count : {false, true}) {
      RunPlan plan = linux_plan(count);
      plan.rules.group_size = 2;
      ParallelShape shape;
      shape.workers = workers;
      const PassOutcome one = testing::run_one_pass(text, plan);
      expect_same(testing::run_unsorted_pass(text, plan, shape), one,
                  std::to_string(workers) + " workers, count " + std::to_string(count));
    }
  }
}

// Esc between units, streaming: the output is what the one pass wrote up
// to a record end, and the counts shown are those of exactly that output.
// Where the totals decide, nothing is written.
TEST(UnsortedParallel, EscapeLeavesAWholeLinePrefix) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "key " + std::to_string(i / 2) + "\r\n";
  for (const bool count : {false, true}) {
    RunPlan plan;
    plan.console.quiet = false;
    plan.unsorted = true;
    plan.rules.count = count;
    const PassOutcome whole = testing::run_one_pass(text, plan);
    for (int polls : {1, 2, 5, 20}) {
      std::vector<ScriptedKeyboard::Entry> keys(static_cast<size_t>(polls - 1),
                                                ScriptedKeyboard::nothing());
      keys.push_back(ScriptedKeyboard::key(27));
      ParallelShape shape;
      shape.unit_size = 64;
      shape.workers = 2;
      const PassOutcome stopped = testing::run_unsorted_pass(text, plan, shape, true, keys);
      EXPECT_EQ(static_cast<int>(stopped.ending), static_cast<int>(Ending::kEscape));
      if (count) {
        EXPECT_EQ(stopped.output, "") << polls;
        continue;
      }
      EXPECT_EQ(whole.output.compare(0, stopped.output.size(), stopped.output), 0) << polls;
      EXPECT_TRUE(stopped.output.empty() || stopped.output.back() == '\n') << polls;
      size_t lines = 0;
      for (char c : stopped.output) lines += c == '\n';
      EXPECT_LT(lines, 150u) << polls;
      if (polls > 1) {
        EXPECT_NE(
            stopped.counts.find("Written " + std::string(6 - std::to_string(lines).size(), ' ') +
                                std::to_string(lines)),
            std::string::npos)
            << stopped.counts << " for " << lines << " lines";
      }
    }
  }
}

}  // namespace
}  // namespace siftone
