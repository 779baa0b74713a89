/*
 * Checks RunFilter by feeding it short lists of lines and comparing what reaches the sink, in
 * order, with tables worked out by hand, with a second implementation, and with Grouping. Usually
 * a test builds Settings through make_settings, and filter() pushes the lines through take() and
 * finish() and returns an Outcome. Tests that look at the state between two takes hold the filter
 * and its sink themselves. The second implementation, reference(), knows a run's size before it
 * writes, so it needs no waiting lines and shares none of the buffering it checks.
 */
#include "driver/run_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/grouping.h"
#include "setup/run_checks.h"

namespace siftone {
namespace {

// No run size is greater than this, so the filter's test run_size_ > max_run_ never drops a run.
constexpr int64_t kNoMax = INT64_MAX;
// A marker rather than a number of lines: reference() turns it into INT64_MAX before it compares
// positions with it.
constexpr int32_t kAll = Settings::kWholeRun;
constexpr SelectionMode U = SelectionMode::kUnique;
constexpr SelectionMode D = SelectionMode::kDuplicates;

// Every line written, its prefix before it.
class Collect final : public LineSink {
 public:
  void write(std::string_view prefix, std::string_view line) override {
    // Both views end with the call, so the text is copied into a string of its own.
    lines.push_back(std::string(prefix) + std::string(line));
  }
  std::vector<std::string> lines;
};

// Returned by filter() and by reference(). The latter leaves most_waiting at 0, so only the lines
// and dups can be compared between the two.
struct Outcome {
  std::vector<std::string> written;
  int64_t dups = 0;
  size_t most_waiting = 0;
};

// Each line is handed over from one buffer that is overwritten after the
// take, as a read buffer is: a line that waits must be a copy.
Outcome filter(const Settings& settings, const std::vector<std::string>& lines,
               bool finish = true) {
  Collect sink;
  RunFilter run_filter(settings, sink);
  Outcome run;
  std::string buffer;
  for (const std::string& line : lines) {
    buffer.assign(line);
    // Bytes that do not belong to the line stand right after it: a key or a copy that ran past
    // line.size() would pick up '#'.
    buffer.append(16, '#');
    run_filter.take(std::string_view(buffer.data(), line.size()));
    // The key of the previous line must outlive this too, which is why start_run copies it into
    // previous_ instead of keeping the view.
    buffer.assign(buffer.size(), 'X');
    // Sampled after each take, so a line released within the same take is not seen: under /ALL
    // /MIN=3 the peak is 2, since the third line releases the two and is written directly.
    run.most_waiting = std::max(run.most_waiting, run_filter.waiting());
  }
  if (finish) run_filter.finish();
  run.written = sink.lines;
  run.dups = run_filter.dups();
  // Ties the filter's own counter to the lines the sink received, for every test that comes
  // through here.
  EXPECT_EQ(run_filter.written(), static_cast<int64_t>(sink.lines.size()));
  return run;
}

// The defaults stand for a run without switches, so a case names only what it changes. Designated
// initializers must follow the order of declaration; moving a member breaks the cases that name it
// with others.
struct Switches {
  SelectionMode mode = U;
  int32_t group = 1;
  bool count = false;
  int64_t min = 1, max = kNoMax;
};

Settings make_settings(Switches s) {
  Settings settings;
  settings.mode = s.mode;
  settings.group_size = s.group;
  settings.count = s.count;
  settings.min_run = s.min;
  settings.max_run = s.max;
  return settings;
}

// The edges of the width: 999999 still gets one blank before it, 9999999 fills the seven
// positions, 10000000 is written whole. INT64_MAX takes 19 digits and the blank, 20 of the 24
// chars of CountRoom.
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

// The /DUPLICATES rows combine both rules. With /GROUP=2 /MIN=3 only the run of c is long enough,
// and only its third line lies past the group of 2. With /MAX=2 the runs b and d pass the size
// test but have no second line to write.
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
    Outcome run = filter(make_settings(c.switches), kRuns);
    EXPECT_EQ(run.written, c.written) << c.what;
    // Nine lines in five runs give 4, whatever the switches let through, because take() counts a
    // duplicate before decide() looks at the run.
    EXPECT_EQ(run.dups, 4) << c.what;
  }
}

// Under /ALL /MIN=3 the third a releases the two held lines and is then written itself, so the
// sink jumps from 0 to 3. Under /COUNT the arrival of b ends the run of a and writes its one line,
// while b starts to wait.
TEST(RunFilter, LinesWaitOnlyWhileTheRunSizeIsUndecided) {
  // Each row: the lines written right after each take, before finish.
  const std::vector<std::string> lines = {"a", "a", "a", "b"};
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
    RunFilter run_filter(make_settings(c.switches), sink);
    std::vector<size_t> after;
    for (const std::string& line : lines) {
      run_filter.take(line);
      after.push_back(sink.lines.size());
    }
    EXPECT_EQ(after, c.written_after) << c.what;
  }
}

// The run of c is still open when the input stops. Under /MAX=1 the first a was dropped when the
// second came, and b was written when c began, so only c is lost.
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
  for (const Case& c : cases) {
    Outcome run = filter(make_settings(c.switches), {"a", "a", "b", "c"}, false);
    EXPECT_EQ(run.written, c.written) << c.what;
  }
}

// An empty first line has the same length as the initial previous_size_, 0; has_previous_ is what
// makes it start a run instead of counting as a duplicate.
TEST(RunFilter, RunsOfOneLineAndEmptyLines) {
  const std::vector<std::string> lines = {"", "x", "", "", "y"};
  EXPECT_EQ(filter(make_settings({.count = true}), lines).written,
            (std::vector<std::string>{"      1 ", "      1 x", "      2 ", "      1 y"}));
  // An empty line that waits is known by its entry in held_ends_, as it adds no bytes; the first
  // one must still come out when x begins.
  EXPECT_EQ(filter(make_settings({.max = 1}), lines).written,
            (std::vector<std::string>{"", "x", "y"}));
  EXPECT_EQ(filter(make_settings({.count = true}), {"only"}).written,
            (std::vector<std::string>{"      1 only"}));
  // Without any line there is no run to end, so finish() must not write a count of 0.
  EXPECT_TRUE(filter(make_settings({.count = true}), {}).written.empty());
}

TEST(RunFilter, ALongRunHoldsOnlyTheLinesThatWait) {
  // Ten million lines of one run: a count wider than 7 digits, and at most
  // one line ever waits.
  Collect sink;
  RunFilter run_filter(make_settings({.count = true}), sink);
  const std::string line = "same";
  size_t most_waiting = 0;
  for (int i = 0; i < 10000000; ++i) {
    run_filter.take(line);
    most_waiting = std::max(most_waiting, run_filter.waiting());
  }
  run_filter.take("other");
  run_filter.finish();
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"10000000 same", "      1 other"}));
  EXPECT_EQ(most_waiting, 1u);
  // The first "same" and "other" each start a run; the remaining 9999999 lines are duplicates.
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
    Outcome run = filter(make_settings(c.switches), many);
    EXPECT_EQ(run.most_waiting, c.most_waiting);
    EXPECT_EQ(run.written.size(), c.written);
  }
}

// '[' and '{' differ only in the bit 0x20, just as 'A' and 'a' do, so a fold that changed that bit
// in every byte would join them into one run. Folding affects the key alone: the sink gets the
// line unchanged.
TEST(RunFilter, FoldedKeysWriteTheFirstLineAsItStands) {
  Settings settings = make_settings({.count = true});
  settings.fold_keys = true;
  EXPECT_EQ(filter(settings, {"Apple", "APPLE", "apple", "[x", "{x"}).written,
            (std::vector<std::string>{"      3 Apple", "      1 [x", "      1 {x"}));
  settings.count = false;
  settings.group_size = kAll;
  EXPECT_EQ(filter(settings, {"aB", "Ab", "c"}).written,
            (std::vector<std::string>{"aB", "Ab", "c"}));
}

TEST(RunFilter, FieldKeys) {
  Settings settings;
  // The keys are a, bc and ab, c; without something between the fields both would read abc and the
  // second line would be lost.
  settings.fields = {{1, 1, RangeForm::kEnd}, {3, 1, RangeForm::kEnd}};
  // Fields 1 and 3 differ although their bytes joined would not.
  EXPECT_EQ(filter(settings, {"a\tx\tbc", "ab\ty\tc"}).written.size(), 2u);
  // The first two lines differ only in field 2, which is not in the key. The last has no field 3,
  // so its key differs and it starts a run.
  EXPECT_EQ(filter(settings, {"a\tx\tc", "a\ty\tc", "a\tz"}).written,
            (std::vector<std::string>{"a\tx\tc", "a\tz"}));
  // From field 2 to the end of the line: "1,a,b" and "2,a,b" share the key a,b, and the line
  // written keeps its own first field.
  settings.fields = {{2, Settings::kToLastField, RangeForm::kEnd}};
  settings.field_separator = ',';
  settings.count = true;
  EXPECT_EQ(filter(settings, {"1,a,b", "2,a,b", "3,a", "4,a"}).written,
            (std::vector<std::string>{"      2 1,a,b", "      2 3,a"}));
}

// The reference: the whole input cut into runs first, then each run
// decided on its size, the keys cut by splitting each line.
std::string reference_key(const Settings& settings, const std::string& line) {
  std::string key;
  if (settings.fields.empty()) {
    key = line.substr(0, 100);
  } else {
    // The start and end of each field.
    std::vector<std::pair<size_t, size_t>> fields;
    if (settings.blank_fields) {
      size_t i = 0;
      while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Blanks at the end of the line open no further field, and a line of blanks alone has
        // none.
        if (i == line.size()) break;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        fields.emplace_back(start, i);
      }
    } else {
      size_t start = 0;
      // Goes one step past the last byte so that the end of the line closes the last field: "a,,b"
      // gives three fields, the middle one empty, and an empty line gives one empty field.
      for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == settings.field_separator) {
          fields.emplace_back(start, i);
          start = i + 1;
        }
      }
    }
    for (size_t r = 0; r < settings.fields.size(); ++r) {
      // Added even when a range turns out empty, so that a missing field still keeps its place in
      // the key.
      if (r > 0) key += settings.blank_fields ? ' ' : settings.field_separator;
      const int64_t first = settings.fields[r].first;
      // Cuts the range to the fields the line has. On a line of two fields, first 2 with length 2
      // ends at 2, while first 3 gives last = 2, below first, and adds nothing.
      const int64_t last = std::min<int64_t>(first + settings.fields[r].length - 1,
                                             static_cast<int64_t>(fields.size()));
      // Takes the text in one piece from the first field to the last, with the separators between
      // them as the line has them; two blanks there differ from one.
      if (first <= last)
        key += line.substr(fields[static_cast<size_t>(first - 1)].first,
                           fields[static_cast<size_t>(last - 1)].second -
                               fields[static_cast<size_t>(first - 1)].first);
    }
  }
  if (settings.fold_keys)
    for (char& c : key)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

Outcome reference(const Settings& settings, const std::vector<std::string>& lines) {
  Outcome run;
  // Lets the whole-run group go through the same comparison as a number: under /UNIQUE every
  // position is within it.
  const int64_t group =
      settings.group_size == Settings::kWholeRun ? INT64_MAX : settings.group_size;
  for (size_t begin = 0; begin < lines.size();) {
    const std::string key = reference_key(settings, lines[begin]);
    size_t end = begin + 1;
    while (end < lines.size() && reference_key(settings, lines[end]) == key) ++end;
    const int64_t size = static_cast<int64_t>(end - begin);
    run.dups += size - 1;
    if (size >= settings.min_run && size <= settings.max_run) {
      for (int64_t i = 1; i <= size; ++i) {
        const bool candidate = settings.mode == U ? i <= group : i > group;
        if (!candidate) continue;
        char count[32];
        // Pads to seven positions and lets a wider number run over, the layout count_prefix has to
        // match without sharing its code.
        std::snprintf(count, sizeof count, "%7lld ", static_cast<long long>(size));
        run.written.push_back((settings.count ? std::string(count) : std::string()) +
                              lines[begin + static_cast<size_t>(i) - 1]);
      }
    }
    begin = end;
  }
  return run;
}

TEST(RunFilter, AgreesWithTheReferenceOnRandomRuns) {
  // A fixed seed, so a failing round comes back on the next run.
  uint64_t state = 99;
  auto next = [&state](uint32_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Uses the upper bits, since the low bits of such a generator repeat after short periods.
    return static_cast<uint32_t>(state >> 33) % below;
  };
  // One letter in both cases plus the separators in use: with so few bytes, equal keys, folded
  // matches and empty fields come up often.
  const std::string alphabet = "aAb,\t ";
  const int32_t groups[] = {1, 2, 3, kAll};
  const int64_t maxes[] = {1, 2, 3, 5, kNoMax};
  int tried = 0;
  for (int round = 0; round < 3000; ++round) {
    Settings settings;
    settings.mode = next(2) == 0 ? U : D;
    settings.group_size = groups[next(4)];
    settings.count = next(3) == 0;
    settings.min_run = 1 + next(4);
    settings.max_run = maxes[next(5)];
    settings.fold_keys = next(2) == 0;
    switch (next(5)) {
      case 0: break;
      case 1: settings.fields = {{1, 1, RangeForm::kEnd}}; break;
      case 2: settings.fields = {{2, Settings::kToLastField, RangeForm::kEnd}}; break;
      case 3: settings.fields = {{1, 1, RangeForm::kEnd}, {3, 1, RangeForm::kEnd}}; break;
      case 4: settings.fields = {{2, 2, RangeForm::kEnd}, {1, 1, RangeForm::kEnd}}; break;
    }
    switch (next(3)) {
      case 0: break;
      case 1: settings.field_separator = ','; break;
      case 2: settings.field_separator = ' ', settings.blank_fields = true; break;
    }
    // RunFilter requires settings that passed these checks, so refused combinations are skipped;
    // the count of tried rounds at the end makes sure that enough remain.
    if (refuse_run_settings(settings)) continue;
    ++tried;
    std::vector<std::string> lines;
    for (uint32_t n = next(40); n > 0; --n) {
      if (!lines.empty() && next(2) == 0) {
        lines.push_back(lines.back());
        // Flipping 0x20 turns a into A, a line equal only under folding. On other bytes it makes a
        // different one: a blank becomes a NUL, which must count like any byte.
        if (next(2) == 0 && !lines.back().empty())
          lines.back()[next(static_cast<uint32_t>(lines.back().size()))] ^= 0x20;
      } else {
        std::string line(next(7), ' ');
        for (char& c : line) c = alphabet[next(static_cast<uint32_t>(alphabet.size()))];
        lines.push_back(line);
      }
    }
    Outcome got = filter(settings, lines), want = reference(settings, lines);
    ASSERT_EQ(got.written, want.written) << "round " << round;
    ASSERT_EQ(got.dups, want.dups) << "round " << round;
  }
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
      // One letter repeated up to 19 times: neighbours are often prefixes of each other, so keys
      // must be compared by length as well as by bytes.
      lines.push_back(std::string(next(20), static_cast<char>('a' + next(2))));
    }
  }
  for (SelectionMode mode : {U, D}) {
    for (int32_t group : {1, 2, 3}) {
      Settings settings = make_settings({.mode = mode, .group = group});
      EXPECT_FALSE(needs_run_filter(settings));
      Grouping grouping(settings);
      std::vector<std::string> want;
      for (const std::string& line : lines)
        if (grouping.take(line)) want.push_back(line);
      Outcome got = filter(settings, lines);
      EXPECT_EQ(got.written, want);
      EXPECT_EQ(got.dups, grouping.dups());
    }
  }
}

// One switch at a time, the rest at their defaults, so each must be enough by itself.
TEST(NeedsRunFilter, EachRunSwitch) {
  EXPECT_FALSE(needs_run_filter(Settings{}));
  EXPECT_TRUE(needs_run_filter(make_settings({.count = true})));
  EXPECT_TRUE(needs_run_filter(make_settings({.min = 2})));
  EXPECT_TRUE(needs_run_filter(make_settings({.max = 7})));
  EXPECT_TRUE(needs_run_filter(make_settings({.group = kAll})));
  Settings folded;
  folded.fold_keys = true;
  EXPECT_TRUE(needs_run_filter(folded));
  Settings fields;
  fields.fields = {{1, 1, RangeForm::kEnd}};
  EXPECT_TRUE(needs_run_filter(fields));
}

}  // namespace
}  // namespace siftone
