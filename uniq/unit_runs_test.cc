/*
 * Checks by random trial that uniq run over an input split into units gives the same bytes as a
 * line-at-a-time pass. Each round draws a command first, because its terminator decides how the
 * input is built and where it may be cut. The line-at-a-time output is then the expected value for
 * both an uncut and a cut run.
 */
#include "uniq/unit_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "uniq/testing.h"

namespace siftone::uniq {
namespace {

using testing::in_units;
using testing::line_at_a_time;

// A command line of GNU uniq's options, read as the front door reads it.
UniqCommand random_command(std::mt19937& random) {
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  std::vector<std::string> words;
  if (chance(25)) words.push_back("-z");
  if (chance(25)) words.push_back("-f" + std::to_string(random() % 3));
  if (chance(25)) words.push_back("-s" + std::to_string(random() % 3));
  if (chance(25)) words.push_back("-w" + std::to_string(random() % 4));
  if (chance(30)) words.push_back("-i");
  static const char* const kGroups[] = {"--group", "--group=separate", "--group=prepend",
                                        "--group=append", "--group=both"};
  static const char* const kAll[] = {"-D", "--all-repeated=none", "--all-repeated=prepend",
                                     "--all-repeated=separate"};
  // Grouping, all-repeated and the plain flags are drawn apart because GNU uniq rejects mixes such
  // as --group with -c; the parse below must accept each draw.
  switch (random() % 6) {
    case 0: words.push_back(kGroups[random() % 5]); break;
    case 1:
      words.push_back(kAll[random() % 4]);
      if (chance(40)) words.push_back("-u");
      break;
    default:
      if (chance(50)) words.push_back("-c");
      if (chance(30)) words.push_back("-d");
      if (chance(30)) words.push_back("-u");
      break;
  }
  const UniqParse parsed = parse_uniq_command_line(words);
  EXPECT_EQ(parsed.kind, UniqParse::kRun);
  return parsed.command;
}

std::string random_input(std::mt19937& random, char end) {
  // The words differ by case, blanks or a trailing letter, so options that ignore case or skip or
  // limit characters can join unequal records.
  static const char* const kWords[] = {"a", "A", "b", "a b", "A b", " a", "a  b", "", "ab", "aB"};
  std::string input;
  const int records = static_cast<int>(random() % 40);
  std::string previous = "a";
  for (int i = 0; i < records; ++i) {
    // Keeping the previous word about half the time builds runs long enough to span several units.
    if (random() % 2) previous = kWords[random() % 10];
    input += previous;
    input += end;
  }
  if (!input.empty() && random() % 3 == 0) input.pop_back();  // a last record without its end
  return input;
}

// Every seam gives the bytes of the whole: units of one record, units that
// lie inside one run, units whose first or last run crosses the seam.
TEST(UnitRuns, UnitsSettledInOrderWriteWhatOnePassWrites) {
  // The fixed seed replays the same rounds, so a reported round number identifies its case.
  std::mt19937 random(25);
  for (int round = 0; round < 3000; ++round) {
    const UniqCommand command = random_command(random);
    const char end = command.zero_terminated ? '\0' : '\n';
    const std::string input = random_input(random, end);
    std::vector<size_t> starts;  // the record starts after the first
    // The bound leaves out a terminator in the last byte and copes with empty input: "a\nb\n"
    // gives only 2.
    for (size_t i = 0; i + 1 < input.size(); ++i)
      if (input[i] == end) starts.push_back(i + 1);
    std::vector<size_t> cuts;
    // A value of 1 cuts at every record start; 4 keeps about a quarter of them.
    const unsigned every = 1 + static_cast<unsigned>(random() % 4);
    for (size_t i = 0; i < starts.size(); ++i)
      if (random() % every == 0) cuts.push_back(starts[i]);
    const std::string expected = line_at_a_time(command, input);
    ASSERT_EQ(in_units(command, input, {}), expected) << "round " << round;
    ASSERT_EQ(in_units(command, input, cuts), expected) << "round " << round;
  }
}

}  // namespace
}  // namespace siftone::uniq
