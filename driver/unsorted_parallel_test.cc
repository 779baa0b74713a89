#include "driver/unsorted_parallel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/parallel_testing.h"
#include "driver/record_loop.h"

namespace siftone {
namespace {

using testing::Draw;
using testing::PassOutcome;
using testing::ScriptedKeyboard;
using testing::visible;

// An /UNSORTED plan: the random plan's switches, the header lines, CSV
// fields and /ALL now and then.
RunPlan unsorted_plan(Draw& draw) {
  RunPlan plan = testing::random_plan(draw, draw.chance(70));
  plan.unsorted = true;
  if (draw.chance(25)) plan.header_lines = 1 + draw.below(3);
  if (plan.key.from_fields() && draw.chance(40)) {
    plan.key.separator.csv = true;
    plan.key.separator.byte = ',';
  }
  if (!plan.rules.count && draw.chance(10)) plan.rules.group_size = RunRules::kWholeRun;
  return plan;
}

// The one pass: its progress redirected, which keeps it from any other.
PassOutcome one_pass(const std::string& text, RunPlan plan) {
  plan.console.quiet = false;
  return testing::run_in_files(
      text, plan, false, {},
      [](const RunPlan& given, Console& console, Keyboard& keyboard, OpenFiles& files) {
        return filter_records(given, console, keyboard, files);
      });
}

PassOutcome parallel_pass(const std::string& text, const RunPlan& plan, const ParallelShape& shape,
                          bool smart = false, std::vector<ScriptedKeyboard::Entry> keys = {}) {
  return testing::run_in_files(
      text, plan, smart, std::move(keys),
      [&](const RunPlan& given, Console& console, Keyboard& keyboard, OpenFiles& files) {
        return run_unsorted_parallel(given, console, keyboard, files, &shape);
      });
}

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
    const RunPlan plan = unsorted_plan(draw);
    const ParallelShape shape = testing::tiny_shape(draw);
    const bool smart = draw.chance(30);
    RunPlan loud = plan;
    loud.console.quiet = !smart || draw.chance(50);
    const PassOutcome one = one_pass(text, plan);
    const PassOutcome parallel = parallel_pass(text, loud, shape, smart);
    expect_same(parallel, one,
                "round " + std::to_string(round) + " units of " + std::to_string(shape.unit_size) +
                    ", " + std::to_string(shape.workers) + " workers: " + visible(text));
  }
}

// CSV lines whose quotes do not close are counted once each, on the first
// read alone.
TEST(UnsortedParallel, UnclosedQuotes) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += i % 7 == 0 ? "a,\"b" + std::to_string(i % 3) + "\n" : "a,b\n";
  for (const bool count : {false, true}) {
    RunPlan plan;
    plan.console.quiet = true;
    plan.text_mode = TextMode::kLinux;
    plan.unsorted = true;
    plan.rules.count = count;
    plan.key.source = KeySpec::Source::kFields;
    plan.key.ranges = {{2, 2}};
    plan.key.separator.csv = true;
    plan.key.separator.byte = ',';
    ParallelShape shape;
    shape.unit_size = 16;
    shape.workers = 3;
    const PassOutcome one = one_pass(text, plan);
    EXPECT_EQ(one.unclosed_quote_lines, 29);
    expect_same(parallel_pass(text, plan, shape), one, count ? "/COUNT" : "streaming");
  }
}

// The default units on a text of many units, each worker count, each way.
TEST(UnsortedParallel, DefaultUnits) {
  Draw draw(5);
  std::string text;
  for (int i = 0; i < 300000; ++i) text += "key " + std::to_string(draw.below(40000)) + "\n";
  for (int workers : {1, 2, 4}) {
    for (const bool count : {false, true}) {
      RunPlan plan;
      plan.console.quiet = true;
      plan.text_mode = TextMode::kLinux;
      plan.unsorted = true;
      plan.rules.count = count;
      plan.rules.group_size = 2;
      ParallelShape shape;
      shape.workers = workers;
      const PassOutcome one = one_pass(text, plan);
      expect_same(parallel_pass(text, plan, shape), one,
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
    const PassOutcome whole = one_pass(text, plan);
    for (int polls : {1, 2, 5, 20}) {
      std::vector<ScriptedKeyboard::Entry> keys(static_cast<size_t>(polls - 1),
                                                ScriptedKeyboard::nothing());
      keys.push_back(ScriptedKeyboard::key(27));
      ParallelShape shape;
      shape.unit_size = 64;
      shape.workers = 2;
      const PassOutcome stopped = parallel_pass(text, plan, shape, true, keys);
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
