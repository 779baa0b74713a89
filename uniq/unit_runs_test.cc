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

UniqCommand random_command(std::mt19937& random) {
  UniqCommand c;
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  c.zero_terminated = chance(25);
  if (chance(25)) c.key.skip_fields = random() % 3;
  if (chance(25)) c.key.skip_chars = random() % 3;
  if (chance(25)) c.key.check_chars = random() % 4;
  c.key.fold = chance(30);
  switch (random() % 6) {
    case 0:
      c.rules.group = true;
      c.rules.group_method = static_cast<UniqGroupMethod>(random() % 4);
      break;
    case 1:
      c.rules.unique = false;
      c.rules.later_repeated = true;
      c.rules.delimit = static_cast<UniqDelimit>(random() % 3);
      c.rules.first_repeated = !chance(40);
      break;
    default:
      c.rules.count = chance(50);
      c.rules.unique = !chance(30);
      c.rules.first_repeated = !chance(30);
      break;
  }
  return c;
}

std::string random_input(std::mt19937& random, char end) {
  static const char* const kWords[] = {"a", "A", "b", "a b", "A b", " a", "a  b", "", "ab", "aB"};
  std::string input;
  const int records = static_cast<int>(random() % 40);
  std::string previous = "a";
  for (int i = 0; i < records; ++i) {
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
  std::mt19937 random(25);
  for (int round = 0; round < 3000; ++round) {
    const UniqCommand command = random_command(random);
    const char end = command.zero_terminated ? '\0' : '\n';
    const std::string input = random_input(random, end);
    std::vector<size_t> starts;  // the record starts after the first
    for (size_t i = 0; i + 1 < input.size(); ++i)
      if (input[i] == end) starts.push_back(i + 1);
    std::vector<size_t> cuts;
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
