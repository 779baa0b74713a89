#include "uniq/unit_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace siftone::uniq {
namespace {

// The output as bytes.
class Bytes {
 public:
  explicit Bytes(char end) : end_(end) {}
  void line(std::string_view t) { (text += t) += end_; }
  void counted(uint64_t n, std::string_view t) {
    CountRoom room;
    text += count_prefix(static_cast<int64_t>(n), room);
    line(t);
  }
  void lines(std::string_view bytes, bool ended) {
    text += bytes;
    if (!ended) text += end_;
  }
  void separator() { text += end_; }
  void whole_lines(const char* data, size_t size) { text.append(data, size); }
  std::string text;

 private:
  char end_;
};

// The records of `input`, a line at a time through the run writer alone.
std::string line_at_a_time(const UniqCommand& command, const std::string& input) {
  const char end = command.zero_terminated ? '\0' : '\n';
  Bytes out(end);
  UniqRunWriter<Bytes> writer(command.rules, out);
  const UniqKeyCutter cutter(command.key);
  size_t at = 0;
  while (at < input.size()) {
    size_t stop = input.find(end, at);
    if (stop == std::string::npos) stop = input.size();
    const std::string_view line(input.data() + at, stop - at);
    const std::string_view key = cutter.cut(line);
    if (writer.in_run() && cutter.same(key, writer.key())) {
      writer.extend(RunPiece::line(line));
    } else {
      writer.start(RunPiece::line(line), key);
    }
    at = stop + 1;
  }
  writer.finish();
  return out.text;
}

// The same input cut into units at the record starts `cuts`, each decided
// on its own and settled in order.
std::string in_units(const UniqCommand& command, const std::string& input,
                     const std::vector<size_t>& cuts) {
  const char end = command.zero_terminated ? '\0' : '\n';
  Bytes out(end);
  Settler<Bytes> settler(command, out);
  UnitRuns unit(end);
  size_t begin = 0;
  for (size_t i = 0; i <= cuts.size(); ++i) {
    const size_t stop = i < cuts.size() ? cuts[i] : input.size();
    unit.clear();
    char* bytes = unit.room(stop - begin);
    input.copy(bytes, stop - begin, begin);
    unit.size = stop - begin;
    decide_unit(command, unit);
    settler.take(unit);
    begin = stop;
  }
  settler.finish();
  return out.text;
}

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
