/*
 * Holds the spill's output against a plain in-memory model of the same selection. The first test
 * feeds one pseudo-random input into spills of differing rules, budgets and worker counts, then
 * compares lines, totals, counters and the temporary directory. The second stops a spill midway
 * and looks for files left behind. No key table comes before the spill here: every line enters
 * through add_line().
 */
#include "driver/unsorted_spill.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "group/key_table.h"
#include "platform/testing.h"

namespace siftone {
namespace {

struct Written {
  int64_t total;
  std::string line;
  bool operator==(const Written&) const = default;
};

// The lines a spill of every line writes, against the rule applied to
// the whole input at once: the first read's counts, then each line by
// its place and its key's total.
std::vector<Written> expected(const RunRules& rules, const std::vector<std::string>& lines) {
  std::map<std::string, int64_t> total, place;
  for (const std::string& line : lines) ++total[line.substr(0, 2)];
  std::vector<Written> out;
  for (const std::string& line : lines) {
    const std::string key = line.substr(0, 2);
    const int64_t t = total[key];
    if (rules.candidate(++place[key]) && t >= rules.min_run && t <= rules.max_run)
      out.push_back({rules.filters_runs() ? t : 0, line});
  }
  return out;
}

TEST(UnsortedSpill, PartitionsSplitAgainUntilTheyFitWriteTheLinesInInputOrder) {
  std::vector<std::string> lines;
  uint64_t x = 7;
  for (int i = 0; i < 3000; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const int key = static_cast<int>((x >> 33) % 300);
    // Key 27 gives "bB"; 300 keys need a to z and A to L, so no two share their two bytes. The
    // index behind makes each line unique, so two swapped lines of one key show up.
    lines.push_back(
        std::string{static_cast<char>('a' + key % 26), static_cast<char>('A' + key / 26)} + "-" +
        std::to_string(i));
  }
  const std::vector<RunRules> cases = [] {
    RunRules first, dup, group, count, least, whole;
    dup.mode = SelectionMode::kDuplicates;
    group.group_size = 3;
    count.count = true;
    least.min_run = 10;
    whole.group_size = RunRules::kWholeRun;
    // 3000 lines over 300 keys are about 10 a key, so the limits cut through the middle: a key
    // with 10 lines passes min_run 10 and fails max_run 9.
    whole.max_run = 9;
    return std::vector<RunRules>{first, dup, group, count, least, whole};
  }();
  // Without workers and with them (the partitions split again to share
  // the budget, their stretches merged side by side).
  for (const int workers : {1, 4}) {
    for (const size_t budget : {size_t{0}, size_t{40000}, size_t{1} << 30}) {
      for (const RunRules& rules : cases) {
        testing::TempDir dir;
        const std::string tmp = dir / "tmp";
        std::filesystem::create_directory(tmp);
        const uint64_t seed = 12345;
        UnsortedSpill spill(rules, budget, 4096, tmp, seed, workers);
        for (size_t i = 0; i < lines.size(); ++i) {
          const std::string_view line = lines[i];
          const std::string_view key = line.substr(0, 2);
          spill.add_line(i, key, static_cast<uint32_t>(key_hash(key, seed) >> 32), line);
        }
        std::vector<Written> got;
        ASSERT_TRUE(spill.finish([] { return false; },
                                 [&](int64_t total, std::string_view line) {
                                   got.push_back({total, std::string(line)});
                                 }));
        EXPECT_EQ(got, expected(rules, lines)) << "budget " << budget << ", workers " << workers;
        EXPECT_EQ(spill.written(), static_cast<int64_t>(got.size()));
        std::map<std::string, int> keys;
        for (const std::string& line : lines) ++keys[line.substr(0, 2)];
        // Each line after its key's first is a dup whatever the rule lets through: were all 300
        // keys met, 2700.
        EXPECT_EQ(spill.dups(), static_cast<int64_t>(lines.size() - keys.size()));
        // The spill is still alive here, so finish() itself, not the destructor, must have left
        // the directory empty.
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
      }
    }
  }
}

TEST(UnsortedSpill, AStopEndsItWithNoFileLeft) {
  for (const int workers : {1, 4}) {
    testing::TempDir dir;
    const std::string tmp = dir / "tmp";
    std::filesystem::create_directory(tmp);
    {
      RunRules rules;
      UnsortedSpill spill(rules, 0, 4096, tmp, 1, workers);
      for (uint64_t i = 0; i < 20000; ++i) {
        const std::string line = std::to_string(i % 5000);
        spill.add_line(i, line, static_cast<uint32_t>(key_hash(line, 1) >> 32), line);
      }
      int asked = 0;
      // True comes once, on the third call, and false again after it, so finish() has to remember
      // the stop. The scope then ends the spill before the directory is looked at.
      EXPECT_FALSE(spill.finish([&] { return ++asked == 3; }, [](int64_t, std::string_view) {}));
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "workers " << workers;
  }
}

}  // namespace
}  // namespace siftone
