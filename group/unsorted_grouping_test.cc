/*
 * Checks the ways of deciding which lines of unsorted input are written against a plain model that
 * totals the keys first and then decides each line. Small random inputs run under many rule sets,
 * and holding, a second read and, where no total is needed, streaming must give the model's lines
 * in its order. Fixed cases then cover repeated keys, a second read that differs from the first,
 * lines stored across blocks, and what a spill reads before everything is dropped.
 */
#include "group/unsorted_grouping.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace siftone {
namespace {

// The model: the lines written, in input order, each with its key's total
// before it under /COUNT. The key is the line's first character.
std::vector<std::string> model(const std::vector<std::string>& lines, const RunRules& rules) {
  std::map<char, int64_t> total, place;
  for (const std::string& line : lines) ++total[line[0]];
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    const int64_t p = ++place[line[0]];
    // With a group size of 2 and a key of 3 lines, kUnique picks places 1 and 2, the other mode
    // place 3.
    const bool candidate = rules.unique() ? p <= rules.group_size : p > rules.group_size;
    const int64_t t = total[line[0]];
    if (candidate && t >= rules.min_run && t <= rules.max_run)
      out.push_back(rules.count ? std::to_string(t) + " " + line : line);
  }
  return out;
}

// Seven of the nine min and max pairs pass the filter, which makes 84 sets. Duplicates with a
// group size of INT64_MAX stay in on purpose: no place is above it, so nothing may be written.
std::vector<RunRules> every_rule_set() {
  std::vector<RunRules> sets;
  for (const bool unique : {true, false})
    for (const int64_t group : {int64_t{1}, int64_t{2}, INT64_MAX})
      for (const bool count : {false, true})
        for (const int64_t min : {int64_t{1}, int64_t{2}, int64_t{3}})
          for (const int64_t max : {int64_t{1}, int64_t{3}, INT64_MAX})
            if (min <= max) {
              RunRules rules;
              rules.mode = unique ? SelectionMode::kUnique : SelectionMode::kDuplicates;
              rules.group_size = group;
              rules.count = count;
              rules.min_run = min;
              rules.max_run = max;
              sets.push_back(rules);
            }
  return sets;
}

TEST(UnsortedGrouping, HoldingAndTwoReadsAgreeWithTheModel) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 draw(26);
  for (uint64_t round = 0; round < 30; ++round) {
    std::vector<std::string> lines;
    // From 0 to 39 lines, so an empty input can be drawn too.
    const int size = static_cast<int>(draw() % 40);
    // Five letters make keys repeat, while the index keeps the lines distinct, so that a wrong
    // pick or order shows.
    for (int i = 0; i < size; ++i)
      lines.push_back(std::string(1, static_cast<char>('a' + draw() % 5)) + std::to_string(i));
    for (const RunRules& rules : every_rule_set()) {
      const std::vector<std::string> expected = model(lines, rules);
      auto shown = [&](int64_t total, std::string_view line) {
        return rules.count ? std::to_string(total) + " " + std::string(line) : std::string(line);
      };
      std::vector<std::string> held;
      UnsortedGrouping holding(rules, round);
      for (const std::string& line : lines) holding.take_held(line.substr(0, 1), line);
      holding.finish_held(
          [&](int64_t total, std::string_view line) { held.push_back(shown(total, line)); });
      EXPECT_EQ(held, expected);
      EXPECT_EQ(holding.written(), static_cast<int64_t>(expected.size()));

      std::vector<std::string> again;
      UnsortedGrouping twice(rules, round, true);
      // All lines are counted before the first decide_again(), which judges each line by its key's
      // final total.
      for (const std::string& line : lines) twice.count(line.substr(0, 1));
      for (const std::string& line : lines) {
        int64_t total = 0;
        bool unknown = false;
        if (twice.decide_again(line.substr(0, 1), &total, &unknown))
          again.push_back(shown(total, line));
        EXPECT_FALSE(unknown);
      }
      EXPECT_EQ(again, expected);
      EXPECT_EQ(holding.dups(), twice.dups());

      // Streamed lines carry no total, so this comparison relies on filters_runs() being true for
      // each rule set with a count.
      if (!rules.filters_runs()) {
        std::vector<std::string> streamed;
        UnsortedGrouping stream(rules, round);
        for (const std::string& line : lines)
          if (stream.take(line.substr(0, 1))) streamed.push_back(line);
        EXPECT_EQ(streamed, expected);
        EXPECT_EQ(stream.dups(), holding.dups());
      }
    }
  }
}

TEST(UnsortedGrouping, DupsAreTheLinesWhoseKeyWasMetBefore) {
  UnsortedGrouping grouping({}, 1);
  // A, B, A, C, B, A: the second A, the second B, the third A.
  int written = 0;
  // The default rules write place 1 alone: A, B and C go out, and the other three of the six lines
  // are dups.
  for (std::string_view key : {"A", "B", "A", "C", "B", "A"}) written += grouping.take(key);
  EXPECT_EQ(written, 3);
  EXPECT_EQ(grouping.dups(), 3);
  EXPECT_EQ(grouping.keys(), 3u);
}

TEST(UnsortedGrouping, ASecondReadThatMeetsOtherLinesSaysSo) {
  RunRules rules;
  rules.count = true;
  UnsortedGrouping grouping(rules, 1, true);
  grouping.count("a");
  grouping.count("b");
  int64_t total = 0;
  bool unknown = false;
  EXPECT_TRUE(grouping.decide_again("a", &total, &unknown));
  EXPECT_FALSE(unknown);
  EXPECT_FALSE(grouping.decide_again("c", &total, &unknown));  // a key never met
  EXPECT_TRUE(unknown);
  // decide_again() sets the flag but never resets it, so the caller clears it between calls.
  unknown = false;
  // This would be place 2 of a key whose total is 1.
  EXPECT_FALSE(grouping.decide_again("a", &total, &unknown));  // more lines than counted
  EXPECT_TRUE(unknown);
}

TEST(WaitingLines, KeepOrderAcrossBlocksAndLongLines) {
  WaitingLines waiting;
  const std::string long_line(3 << 20, 'L');
  std::vector<std::string> added;
  for (int i = 0; i < 200000; ++i) {
    // The 3 MiB line is longer than a block and gets one of its own, filled exactly, so the next
    // line must open another. Every other tenth line is empty and stored as a header alone.
    const std::string line = i == 1000 ? long_line : i % 10 == 0 ? "" : "line " + std::to_string(i);
    waiting.add(static_cast<KeyTable::Ref>(i), line);
    added.push_back(line);
  }
  size_t at = 0;
  waiting.for_each([&](KeyTable::Ref key, std::string_view line) {
    // A failed ASSERT leaves only the lambda: for_each() still visits the remaining lines.
    ASSERT_EQ(key, at);
    ASSERT_EQ(line, added[at]);
    ++at;
  });
  EXPECT_EQ(at, added.size());
  EXPECT_EQ(waiting.size(), added.size());
}

// What a spill takes from a holding grouping: each key once with its count
// and its place, the waiting lines in input order with their keys; what
// taking a line takes from the system within what cost_of_line() told;
// nothing held after clear().
TEST(UnsortedGrouping, WhatASpillTakesAndTheCostOfALine) {
  RunRules rules;
  rules.count = true;
  rules.group_size = 2;
  // Blocks of 4096 bytes make the held lines change block often.
  UnsortedGrouping grouping(rules, 9, false, 4096);
  std::vector<std::string> lines;
  for (int i = 0; i < 30000; ++i) {
    // 7 and 977 share no factor, so there are 6839 keys and each comes 4 or 5 times, more than the
    // 2 lines that wait. The dots vary the line's length without changing its key.
    std::string line(1, static_cast<char>('a' + i % 7));
    line += std::to_string(i % 977);
    line.append(static_cast<size_t>(i % 1500), '.');
    lines.push_back(line);
  }
  std::map<std::string, int64_t> counts;
  std::vector<std::pair<std::string, std::string>> waiting;
  for (const std::string& line : lines) {
    // A line without dots is its own key: find() gives npos and substr() takes everything.
    const std::string key = line.substr(0, line.find('.'));
    const size_t before = grouping.bytes_held();
    // Asked before the line is taken, since the cost depends on the room left in the last block.
    // It assumes a new key, so for a known one it is only an upper bound.
    const size_t most = grouping.cost_of_line(key.size(), line.size(), true);
    grouping.take_held(key, line);
    ASSERT_LE(grouping.bytes_held(), before + most);
    if (++counts[key] <= 2) waiting.emplace_back(key, line);
  }
  std::map<std::string, int64_t> seen;
  grouping.for_each_key([&](std::string_view key, int64_t count, uint32_t place) {
    // The 9 must be the seed given to the constructor, or the hashes differ.
    EXPECT_EQ(place, static_cast<uint32_t>(key_hash(key, 9) >> 32));
    seen[std::string(key)] = count;
  });
  EXPECT_EQ(seen, counts);
  size_t at = 0;
  grouping.for_each_waiting([&](std::string_view key, uint32_t, std::string_view line) {
    ASSERT_LT(at, waiting.size());
    EXPECT_EQ(key, waiting[at].first);
    EXPECT_EQ(line, waiting[at].second);
    ++at;
  });
  EXPECT_EQ(at, waiting.size());
  EXPECT_EQ(grouping.waiting_lines(), waiting.size());
  grouping.clear();
  EXPECT_EQ(grouping.keys(), 0u);
  // The waiting lines count zero bytes after clear(); the bound leaves room for what the key table
  // may keep.
  EXPECT_LT(grouping.bytes_held(), size_t{64} << 10);
}

}  // namespace
}  // namespace siftone
