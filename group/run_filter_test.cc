/*
 * Checks which lines the run filter writes, with what prefix and when, against fixed tables, a
 * separate model and Grouping. Most tests build a key and rules, pass lines through filter(),
 * which feeds a RunFilter one line at a time, and compare the Outcome it returns. reference()
 * works out the same outcome from the whole input at once. The random tests start from fixed
 * seeds, so a failure can be repeated. The last test makes the in-place calls itself, since
 * filter() does not use them.
 */
#include "group/run_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "group/grouping.h"

namespace siftone {
namespace {

// Has to be INT64_MAX itself: RunFilter compares max_run with that value to decide whether a run
// may write before it ends. Any smaller limit, however large, makes candidates wait.
constexpr int64_t kNoMax = INT64_MAX;
constexpr int64_t kAll = RunRules::kWholeRun;
constexpr SelectionMode U = SelectionMode::kUnique;
constexpr SelectionMode D = SelectionMode::kDuplicates;

// The run filter's parts of a plan: the key and the rules.
struct Parts {
  KeySpec key;
  RunRules rules;
};

// The key from the field ranges.
Parts with_fields(Parts parts, std::vector<Range> ranges, FieldSeparator separator = {}) {
  // `parts` is a copy, and only these three members of its key change: rules and fold set earlier
  // stay.
  parts.key.source = KeySpec::Source::kFields;
  parts.key.ranges = std::move(ranges);
  parts.key.separator = separator;
  return parts;
}

// Every line written, its prefix before it.
class Collect final : public LineSink {
 public:
  // Joined into a string of its own, since both views end with the call: the prefix may stand in a
  // local of end_run(), and the line in a buffer the test overwrites. write_padded() is not
  // overridden, so its lines arrive here too.
  void write(std::string_view prefix, std::string_view line) override {
    lines.push_back(std::string(prefix) + std::string(line));
  }
  std::vector<std::string> lines;
};

// `most_waiting` is the largest waiting() seen after a take. reference() leaves it at 0, so tests
// against the model compare the other two members.
struct Outcome {
  std::vector<std::string> written;
  int64_t dups = 0;
  size_t most_waiting = 0;
};

// Each line is handed over from one buffer that is overwritten after the
// take, as a read buffer is: a line that waits must be a copy.
Outcome filter(const Parts& parts, const std::vector<std::string>& lines, bool finish = true) {
  // Declared before the filter, which keeps a reference to it.
  Collect sink;
  RunFilter run_filter(parts.key, parts.rules, sink);
  Outcome run;
  std::string buffer;
  for (const std::string& line : lines) {
    buffer.assign(line);
    // A key or line read too far would take in these bytes and give a wrong result.
    buffer.append(16, '#');
    run_filter.add(std::string_view(buffer.data(), line.size()));
    // The same size, so the old bytes are overwritten where they stand and a view kept by the
    // filter would show as X's in the output.
    buffer.assign(buffer.size(), 'X');
    run.most_waiting = std::max(run.most_waiting, run_filter.waiting());
  }
  if (finish) run_filter.finish();
  run.written = sink.lines;
  run.dups = run_filter.dups();
  // This holds under a separator too, as the empty lines count as written.
  EXPECT_EQ(run_filter.written(), static_cast<int64_t>(sink.lines.size()));
  return run;
}

// The tables name these members by designated initializers, which have to follow the order of
// declaration.
struct Switches {
  SelectionMode mode = U;
  int64_t group = 1;
  bool count = false;
  int64_t min = 1, max = kNoMax;
};

Parts make_parts(Switches s) {
  Parts parts;
  // Filled by position, in the order of RunRules' members, which differs from that of Switches.
  // The group and both limits are all int64_t, so a swap would still compile.
  parts.rules = {s.mode, s.group, s.min, s.max, s.count};
  return parts;
}

// 1 comes from the table of small counts, the others from the digit loop. 9999999 fills the 7
// positions exactly, with no blank before it; 10000000 is written whole and makes the text 9 bytes
// long.
TEST(CountPrefix, RightAlignedInSevenThenABlank) {
  struct Case {
    int64_t count;
    std::string text;
  } cases[] = {
      {1, "      1 "},       {42, "     42 "},        {999999, " 999999 "},
      {9999999, "9999999 "}, {10000000, "10000000 "}, {INT64_MAX, "9223372036854775807 "},
  };
  for (const Case& c : cases) {
    CountRoom room;
    EXPECT_EQ(count_prefix(c.count, room), c.text);
  }
}

// Runs: a a | b | c c c | d | e e (the last run at the end of the input).
const std::vector<std::string> kRuns = {"a", "a", "b", "c", "c", "c", "d", "e", "e"};

// The count is the size of the run, not the number of lines written: /GROUP=2 /COUNT writes two of
// the three c lines, each with a 3. Under /DUPLICATES the candidates start after the group, so
// with /GROUP=2 only the third c is one.
TEST(RunFilter, CountsAndRunSizes) {
  struct Case {
    const char* what;
    Switches switches;
    std::vector<std::string> written;
  } cases[] = {
      {"uniq -c",
       {.count = true},
       {"      2 a", "      1 b", "      3 c", "      1 d", "      2 e"}},
      {"uniq -d", {.min = 2}, {"a", "c", "e"}},
      {"uniq -u", {.max = 1}, {"b", "d"}},
      {"uniq -D", {.group = kAll, .min = 2}, {"a", "a", "c", "c", "c", "e", "e"}},
      {"uniq -c -d", {.count = true, .min = 2}, {"      2 a", "      3 c", "      2 e"}},
      {"uniq -c -u", {.count = true, .max = 1}, {"      1 b", "      1 d"}},
      {"/ALL: every line", {.group = kAll}, kRuns},
      {"/ALL /MAX=2", {.group = kAll, .max = 2}, {"a", "a", "b", "d", "e", "e"}},
      {"/ALL /MIN=2 /MAX=2", {.group = kAll, .min = 2, .max = 2}, {"a", "a", "e", "e"}},
      {"/GROUP=2 /COUNT",
       {.group = 2, .count = true},
       {"      2 a", "      2 a", "      1 b", "      3 c", "      3 c", "      1 d", "      2 e",
        "      2 e"}},
      {"/MIN=3", {.min = 3}, {"c"}},
      {"/MIN=4: nothing", {.min = 4}, {}},
      {"/DUPLICATES /MIN=3", {.mode = D, .min = 3}, {"c", "c"}},
      {"/DUPLICATES /MAX=2", {.mode = D, .max = 2}, {"a", "e"}},
      {"/DUPLICATES /GROUP=2 /MIN=3", {.mode = D, .group = 2, .min = 3}, {"c"}},
      {"/DUPLICATES /MIN=2 as plain /DUPLICATES", {.mode = D, .min = 2}, {"a", "c", "c", "e"}},
  };
  for (const Case& c : cases) {
    Outcome run = filter(make_parts(c.switches), kRuns);
    EXPECT_EQ(run.written, c.written) << c.what;
    // Nine lines in five runs leave 4 repeats, whatever the switches: runs that are dropped or too
    // short are counted as well.
    EXPECT_EQ(run.dups, 4) << c.what;
  }
}

TEST(RunFilter, LinesWaitOnlyWhileTheRunSizeIsUndecided) {
  // Each row: the lines written right after each take, before finish.
  const std::vector<std::string> lines = {"a", "a", "a", "b"};
  // The sizes add up over the takes. Under /ALL /MIN=3 the third a releases the two that wait and
  // is written itself, hence 0, 0, 3; b then waits in a run of its own. Under /MIN=2 the second a
  // releases the first but is no candidate itself, so the size goes from 0 to 1 and stays there.
  struct Case {
    const char* what;
    Switches switches;
    std::vector<size_t> written_after;  // sink size after each take
  } cases[] = {
      {"plain: at once", {}, {1, 1, 1, 2}},
      {"/MIN=2: the first waits for the second", {.min = 2}, {0, 1, 1, 1}},
      {"/ALL /MIN=3: two wait, then each at once", {.group = kAll, .min = 3}, {0, 0, 3, 3}},
      {"/COUNT: until the run ends", {.count = true}, {0, 0, 0, 1}},
      {"/MAX=5: until the run ends", {.max = 5}, {0, 0, 0, 1}},
      {"/ALL /MAX=2: dropped when the run passes 2", {.group = kAll, .max = 2}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Collect sink;
    const Parts parts = make_parts(c.switches);
    RunFilter run_filter(parts.key, parts.rules, sink);
    std::vector<size_t> after;
    for (const std::string& line : lines) {
      run_filter.add(line);
      after.push_back(sink.lines.size());
    }
    EXPECT_EQ(after, c.written_after) << c.what;
  }
}

TEST(RunFilter, AnEarlyEndDropsTheLinesThatWait) {
  struct Case {
    const char* what;
    Switches switches;
    std::vector<std::string> written;
  } cases[] = {
      {"/COUNT: the last run's count is unknown", {.count = true}, {"      2 a", "      1 b"}},
      {"/MAX=1: the last run's size is unknown", {.max = 1}, {"b"}},
      {"/MIN=2: the last run has not reached 2", {.min = 2}, {"a"}},
      {"plain: nothing waits", {}, {"a", "b", "c"}},
  };
  // Without finish(), a run that waits for its end is decided only by the first line of the next:
  // under /MAX=1, b is written when c comes, and c itself is lost.
  for (const Case& c : cases) {
    Outcome run = filter(make_parts(c.switches), {"a", "a", "b", "c"}, false);
    EXPECT_EQ(run.written, c.written) << c.what;
  }
}

// An empty line has an empty key, which is still a key: the first line begins a run although no
// key came before it, and the two empty lines in the middle make a run of 2, which /MAX=1 drops.
TEST(RunFilter, RunsOfOneLineAndEmptyLines) {
  const std::vector<std::string> lines = {"", "x", "", "", "y"};
  EXPECT_EQ(filter(make_parts({.count = true}), lines).written,
            (std::vector<std::string>{"      1 ", "      1 x", "      2 ", "      1 y"}));
  EXPECT_EQ(filter(make_parts({.max = 1}), lines).written,
            (std::vector<std::string>{"", "x", "y"}));
  EXPECT_EQ(filter(make_parts({.count = true}), {"only"}).written,
            (std::vector<std::string>{"      1 only"}));
  // With no line taken, finish() finds nothing waiting and writes no count of 0.
  EXPECT_TRUE(filter(make_parts({.count = true}), {}).written.empty());
}

TEST(RunFilter, ALongRunHoldsOnlyTheLinesThatWait) {
  // Ten million lines of one run: a count wider than 7 digits, and at most
  // one line ever waits.
  Collect sink;
  const Parts parts = make_parts({.count = true});
  RunFilter run_filter(parts.key, parts.rules, sink);
  const std::string line = "same";
  size_t most_waiting = 0;
  // Fed to the filter directly, as filter() would need a vector of ten million strings.
  for (int i = 0; i < 10000000; ++i) {
    run_filter.add(line);
    most_waiting = std::max(most_waiting, run_filter.waiting());
  }
  run_filter.add("other");
  run_filter.finish();
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"10000000 same", "      1 other"}));
  EXPECT_EQ(most_waiting, 1u);
  EXPECT_EQ(run_filter.dups(), 9999999);

  const std::vector<std::string> many(50000, "same");
  struct Case {
    Switches switches;
    size_t most_waiting;
    size_t written;
  } cases[] = {
      {{.group = kAll, .min = 3}, 2, 50000},
      {{.group = kAll, .max = 100}, 100, 0},
      {{.mode = D, .group = 2, .max = 10}, 8, 0},
      {{.group = 3, .count = true}, 3, 3},
      {{.max = 60000}, 1, 1},
  };
  for (const Case& c : cases) {
    Outcome run = filter(make_parts(c.switches), many);
    EXPECT_EQ(run.most_waiting, c.most_waiting);
    EXPECT_EQ(run.written.size(), c.written);
  }
}

// '[' and '{' differ by 0x20 just as 'A' and 'a' do, so a fold that flipped that bit without
// asking for a letter would join the last two lines.
TEST(RunFilter, FoldedKeysWriteTheFirstLineAsItStands) {
  Parts parts = make_parts({.count = true});
  parts.key.fold = true;
  EXPECT_EQ(filter(parts, {"Apple", "APPLE", "apple", "[x", "{x"}).written,
            (std::vector<std::string>{"      3 Apple", "      1 [x", "      1 {x"}));
  // Every line is now a candidate, and each keeps its own case: the fold changes the key that is
  // compared, not the line written.
  parts.rules.count = false;
  parts.rules.group_size = kAll;
  EXPECT_EQ(filter(parts, {"aB", "Ab", "c"}).written, (std::vector<std::string>{"aB", "Ab", "c"}));
}

TEST(RunFilter, FieldKeys) {
  const Parts one_and_three = with_fields({}, {{1, 1}, {3, 3}});
  // Fields 1 and 3 differ although their bytes joined would not.
  EXPECT_EQ(filter(one_and_three, {"a\tx\tbc", "ab\ty\tc"}).written.size(), 2u);
  // The first two lines share fields 1 and 3, whatever stands in field 2. The last has no third
  // field, so its key differs.
  EXPECT_EQ(filter(one_and_three, {"a\tx\tc", "a\ty\tc", "a\tz"}).written,
            (std::vector<std::string>{"a\tx\tc", "a\tz"}));
  // The range runs to the end of the line with the commas inside it: the keys are "a,b" twice,
  // then "a" twice.
  const Parts counted = with_fields(make_parts({.count = true}), {{2, kLastField}}, {',', false});
  EXPECT_EQ(filter(counted, {"1,a,b", "2,a,b", "3,a", "4,a"}).written,
            (std::vector<std::string>{"      2 1,a,b", "      2 3,a"}));
}

// The reference: the whole input cut into runs first, then each run
// decided on its size, the keys cut by splitting each line.
std::string reference_key(const Parts& parts, const std::string& line) {
  const KeySpec& rule = parts.key;
  std::string key;
  if (!rule.from_fields()) {
    // The random test makes lines of at most 6 bytes, so here the key is the whole line.
    key = line.substr(0, 100);
  } else {
    // The start and end of each field.
    std::vector<std::pair<size_t, size_t>> fields;
    // A stretch of blanks and tabs parts two fields once, and those at either end of the line make
    // no empty field: " a  b " has the fields a and b, and a line of blanks has none.
    if (rule.separator.blanks) {
      size_t i = 0;
      while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size()) break;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        fields.emplace_back(start, i);
      }
    } else {
      // Here each separator byte ends a field, so empty fields count: "a,,b" has three, and an
      // empty line has one.
      size_t start = 0;
      for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == rule.separator.byte) {
          fields.emplace_back(start, i);
          start = i + 1;
        }
      }
    }
    // The separator goes between ranges even when one adds nothing: with ranges 1 and 3 and a
    // comma, the line "a" gives "a,". Within a range the text is taken as it stands, from the
    // start of its first field to the end of its last.
    for (size_t r = 0; r < rule.ranges.size(); ++r) {
      if (r > 0) key += rule.separator.blanks ? ' ' : rule.separator.byte;
      const int64_t first = rule.ranges[r].first;
      // Cut down to the fields the line has. A range that begins past them is then left out by the
      // test below, which also keeps the indexes valid when there are no fields.
      const int64_t last =
          std::min<int64_t>(rule.ranges[r].last, static_cast<int64_t>(fields.size()));
      if (first <= last)
        key += line.substr(fields[static_cast<size_t>(first - 1)].first,
                           fields[static_cast<size_t>(last - 1)].second -
                               fields[static_cast<size_t>(first - 1)].first);
    }
  }
  // Keys are only compared for equality here, so folding up or down gives the same runs.
  if (rule.fold)
    for (char& c : key)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

Outcome reference(const Parts& parts, const std::vector<std::string>& lines) {
  const RunRules& rules = parts.rules;
  Outcome run;
  const int64_t group = rules.group_size;
  for (size_t begin = 0; begin < lines.size();) {
    const std::string key = reference_key(parts, lines[begin]);
    size_t end = begin + 1;
    while (end < lines.size() && reference_key(parts, lines[end]) == key) ++end;
    const int64_t size = static_cast<int64_t>(end - begin);
    // A run of n lines has n - 1 repeats, counted before the size limits are looked at.
    run.dups += size - 1;
    if (size >= rules.min_run && size <= rules.max_run) {
      for (int64_t i = 1; i <= size; ++i) {
        // Spelled out without RunRules::candidate, so that a mistake there shows as a difference.
        // For /ALL it relies on kWholeRun being no smaller than any run.
        const bool candidate = rules.mode == U ? i <= group : i > group;
        if (!candidate) continue;
        char count[32];
        std::snprintf(count, sizeof count, "%7lld ", static_cast<long long>(size));
        run.written.push_back((rules.count ? std::string(count) : std::string()) +
                              lines[begin + static_cast<size_t>(i) - 1]);
      }
    }
    begin = end;
  }
  return run;
}

TEST(RunFilter, AgreesWithTheReferenceOnRandomRuns) {
  uint64_t state = 99;
  // A linear congruential generator modulo 2^64. Its low bits repeat after short periods, so the
  // result is drawn from the high ones. `below` must not be 0, hence the test for an empty line
  // before a position is drawn from its size.
  auto next = [&state](uint32_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % below;
  };
  const std::string alphabet = "aAb,\t ";
  const int64_t groups[] = {1, 2, 3, kAll};
  const int64_t maxes[] = {1, 2, 3, 5, kNoMax};
  int tried = 0;
  for (int round = 0; round < 3000; ++round) {
    Parts parts;
    parts.rules.mode = next(2) == 0 ? U : D;
    parts.rules.group_size = groups[next(4)];
    parts.rules.count = next(3) == 0;
    parts.rules.min_run = 1 + next(4);
    parts.rules.max_run = maxes[next(5)];
    const bool fold = next(2) == 0;
    FieldSeparator separator;
    const uint32_t fields = next(5);
    switch (next(3)) {
      case 0: break;
      case 1: separator = {',', false}; break;
      case 2: separator = {' ', true}; break;
    }
    switch (fields) {
      case 0: break;
      case 1: parts = with_fields(parts, {{1, 1}}, separator); break;
      case 2: parts = with_fields(parts, {{2, kLastField}}, separator); break;
      case 3: parts = with_fields(parts, {{1, 1}, {3, 3}}, separator); break;
      case 4: parts = with_fields(parts, {{2, 3}, {1, 1}}, separator); break;
    }
    parts.key.fold = fold;
    // The plan refuses these.
    const RunRules& r = parts.rules;
    if ((r.count && (!r.unique() || r.whole_run())) || (r.whole_run() && !r.unique()) ||
        r.min_run > r.max_run)
      continue;
    ++tried;
    std::vector<std::string> lines;
    for (uint32_t n = next(40); n > 0; --n) {
      if (!lines.empty() && next(2) == 0) {
        lines.push_back(lines.back());
        // Half of the repeated lines that are not empty get one byte changed by 0x20: 'a' becomes
        // 'A', which stays in the run only when keys are folded, and a blank becomes a zero byte,
        // which must be compared like any other.
        if (next(2) == 0 && !lines.back().empty())
          lines.back()[next(static_cast<uint32_t>(lines.back().size()))] ^= 0x20;
      } else {
        std::string line(next(7), ' ');
        for (char& c : line) c = alphabet[next(static_cast<uint32_t>(alphabet.size()))];
        lines.push_back(line);
      }
    }
    Outcome got = filter(parts, lines), want = reference(parts, lines);
    ASSERT_EQ(got.written, want.written) << "round " << round;
    ASSERT_EQ(got.dups, want.dups) << "round " << round;
  }
  // Rounds with refused rules are skipped, so this keeps the test from passing with hardly a round
  // compared.
  EXPECT_GT(tried, 1000);
}

// Without a run switch the filter decides as Grouping does.
TEST(RunFilter, WithoutRunSwitchesItIsGrouping) {
  uint64_t state = 5;
  auto next = [&state](uint32_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % below;
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) {
    if (!lines.empty() && next(2) == 0) {
      lines.push_back(lines.back());
    } else {
      // One letter repeated 0 to 19 times: two such lines are often one the start of the other, so
      // a comparison that left out the length would join their runs.
      lines.push_back(std::string(next(20), static_cast<char>('a' + next(2))));
    }
  }
  for (SelectionMode mode : {U, D}) {
    for (int64_t group : {1, 2, 3}) {
      const Parts parts = make_parts({.mode = mode, .group = group});
      // With these rules RunFilter is not needed, yet it must still agree: min_run is 1 and there
      // is no maximum, so each candidate is written at once.
      EXPECT_FALSE(needs_run_filter(parts.key, parts.rules));
      Grouping grouping(parts.key, parts.rules);
      std::vector<std::string> want;
      for (const std::string& line : lines)
        if (grouping.decide(line)) want.push_back(line);
      Outcome got = filter(parts, lines);
      EXPECT_EQ(got.written, want);
      EXPECT_EQ(got.dups, grouping.dups());
    }
  }
}

// Each case expected to be true sets one switch alone, so a condition missing from
// needs_run_filter() is not hidden by another.
TEST(NeedsRunFilter, EachRunSwitch) {
  auto needs = [](const Parts& parts) { return needs_run_filter(parts.key, parts.rules); };
  EXPECT_FALSE(needs(Parts{}));
  EXPECT_FALSE(needs(make_parts({.mode = D, .group = 3})));
  EXPECT_TRUE(needs(make_parts({.count = true})));
  EXPECT_TRUE(needs(make_parts({.min = 2})));
  EXPECT_TRUE(needs(make_parts({.max = 7})));
  EXPECT_TRUE(needs(make_parts({.group = kAll})));
  Parts folded;
  folded.key.fold = true;
  EXPECT_TRUE(needs(folded));
  EXPECT_TRUE(needs(with_fields({}, {{1, 1}})));
}

}  // namespace
}  // namespace siftone

namespace siftone {
namespace {

// uniq's --all-repeated=METHOD: an empty line before each run written, or
// between two of them; none for a run that writes nothing; and one after
// the last run written (--group=append).
TEST(RunFilter, EmptyLinesBetweenTheRunsWritten) {
  const std::vector<std::string> lines = {"a", "a", "b", "c", "c", "c", "d", "e", "e"};
  // With min_run 2, b and d write nothing and so get no empty line. With min_run 3 only the c run
  // writes, which leaves kSeparate no second run to part it from. With min_run 4 not even
  // separator_at_end adds a line, since finish() asks whether any run wrote.
  struct Case {
    RunRules::Separator separator;
    int64_t min_run;
    std::vector<std::string> written;
    bool at_end = false;
  } cases[] = {
      {RunRules::Separator::kNone, 2, {"a", "a", "c", "c", "c", "e", "e"}},
      {RunRules::Separator::kPrepend, 2, {"", "a", "a", "", "c", "c", "c", "", "e", "e"}},
      {RunRules::Separator::kSeparate, 2, {"a", "a", "", "c", "c", "c", "", "e", "e"}},
      {RunRules::Separator::kSeparate, 3, {"c", "c", "c"}},
      {RunRules::Separator::kPrepend, 4, {}},
      {RunRules::Separator::kSeparate, 3, {"c", "c", "c", ""}, true},
      {RunRules::Separator::kPrepend, 4, {}, true},
  };
  for (const Case& c : cases) {
    Parts parts;
    parts.rules.group_size = kAll;
    parts.rules.min_run = c.min_run;
    parts.rules.separator = c.separator;
    parts.rules.separator_at_end = c.at_end;
    const Outcome run = filter(parts, lines);
    EXPECT_EQ(run.written, c.written);
  }
}

// The lines of a batch handed over from one buffer that stays put until
// end_in_place(), and is overwritten after it: the filter writes what it
// writes line by line, whatever the batch size, under every switch, with
// keys that are pieces of their lines and keys cut into the cutter's room.
TEST(RunFilter, LinesInPlaceAsOneByOne) {
  uint64_t state = 3;
  auto next = [&state](uint32_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % below;
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    if (!lines.empty() && next(2) == 0) {
      lines.push_back(lines.back());
    } else {
      std::string line(next(30), 'a');
      for (char& c : line) c = "aAb ,"[next(5)];
      lines.push_back(line);
    }
  }
  // Only the first set can meet counts_first_, and so lead add_lines() into add_first_counted();
  // the others go through add() line by line.
  const Switches switch_sets[] = {{.count = true},
                                  {.group = 2, .count = true},
                                  {.min = 2},
                                  {.max = 2},
                                  {.mode = D, .count = true},
                                  {.group = kAll, .min = 3},
                                  {.group = kAll, .count = true, .max = 4}};
  for (const Switches& switches : switch_sets) {
    // 0 is the plain key, 1 the folded one, 2 the second field between blanks. A line without a
    // second field has an empty key, which start_run() copies even in place.
    for (const int key : {0, 1, 2}) {
      Parts parts = make_parts(switches);
      if (key == 1) parts.key.fold = true;
      if (key == 2)
        parts = with_fields(parts, {{2, 2}}, FieldSeparator{.byte = ' ', .blanks = true});
      std::vector<bool> kept(lines.size());
      std::vector<std::string> kept_lines;
      for (size_t i = 0; i < lines.size(); ++i) {
        kept[i] = next(4) != 0;
        if (kept[i]) kept_lines.push_back(lines[i]);
      }
      for (const int way : {0, 1, 2}) {
        // One by one, a batch at a time, and a batch at a time with only
        // the kept lines and a stop before each line longer than 20 bytes.
        const Outcome one = filter(parts, way == 2 ? kept_lines : lines);
        for (const size_t batch : {size_t{1}, size_t{5}, size_t{1024}}) {
          Collect sink;
          RunFilter run_filter(parts.key, parts.rules, sink);
          std::string buffer;
          // Offsets, not views: the buffer may move while it grows, so the views are made once it
          // is complete.
          std::vector<size_t> starts;
          for (size_t from = 0; from < lines.size(); from += batch) {
            const size_t to = std::min(lines.size(), from + batch);
            buffer.clear();
            starts.clear();
            for (size_t i = from; i < to; ++i) {
              starts.push_back(buffer.size());
              buffer += lines[i] + "\n";
            }
            // Gives the last lines of the batch the readable bytes after them that
            // begin_in_place() asks for.
            buffer.append(16, '#');
            std::vector<std::string_view> views;
            // add_lines() takes a pointer to bool, which std::vector<bool> cannot give, as it
            // packs its bits.
            std::unique_ptr<bool[]> marks(new bool[to - from]);
            for (size_t i = from; i < to; ++i) {
              views.emplace_back(buffer.data() + starts[i - from], lines[i].size());
              marks[i - from] = kept[i];
            }
            run_filter.begin_in_place();
            if (way == 0) {
              for (const std::string_view view : views) run_filter.add(view);
            } else {
              const size_t longest = way == 1 ? SIZE_MAX : 20;
              // add_lines() returns the index of a line it did not add, add() takes that one, and
              // ++i goes on after it: for sizes 3, 25 and 4 it stops at index 1 and is called
              // again from 2. Lines not marked are passed over before their length is looked at,
              // so the line it stops at is a kept one.
              for (size_t i = 0; i < views.size(); ++i) {
                i = run_filter.add_lines(views.data(), way == 2 ? marks.get() : nullptr, i,
                                         views.size(), longest);
                if (i < views.size()) {
                  ASSERT_GT(views[i].size(), longest);
                  run_filter.add(views[i]);
                }
              }
            }
            // Has to come before the buffer is overwritten: it copies the current key and the
            // waiting lines, which the next batch still needs when a run goes on into it.
            run_filter.end_in_place();
            buffer.assign(buffer.size(), 'X');
          }
          run_filter.finish();
          EXPECT_EQ(sink.lines, one.written)
              << "batch " << batch << ", key " << key << ", way " << way;
          EXPECT_EQ(run_filter.dups(), one.dups);
        }
      }
    }
  }
}

}  // namespace
}  // namespace siftone
