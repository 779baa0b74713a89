#include "group/grouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace siftone {
namespace {

// A column range by its first column and its length.
struct Columns {
  int32_t first, length;
};

// The grouping's parts of a plan: the key and the rules.
struct Parts {
  KeySpec key;
  RunRules rules;
};

// No ranges: the default key, columns 1 to 100.
Parts make_parts(SelectionMode mode, int32_t group, std::vector<Columns> ranges = {}) {
  Parts parts;
  parts.rules.mode = mode;
  parts.rules.group_size = group;
  if (!ranges.empty()) parts.key.ranges.clear();
  for (const Columns& c : ranges)
    parts.key.ranges.push_back({c.first, int64_t{c.first} + c.length - 1});
  return parts;
}

struct Result {
  std::vector<int> written;  // 1-based positions of the lines written
  int64_t dups;
  int64_t written_count;
};

Result group(const Parts& parts, const std::vector<std::string>& lines) {
  Grouping grouping(parts.key, parts.rules);
  Result result;
  for (size_t i = 0; i < lines.size(); ++i)
    if (grouping.decide(lines[i])) result.written.push_back(static_cast<int>(i) + 1);
  result.dups = grouping.dups();
  result.written_count = grouping.written();
  EXPECT_EQ(result.written_count, static_cast<int64_t>(result.written.size()));
  return result;
}

constexpr SelectionMode U = SelectionMode::kUnique;
constexpr SelectionMode D = SelectionMode::kDuplicates;

TEST(Grouping, FirstNOfEveryRunOrTheLinesAfterThem) {
  // Keys A A A B C C in column 1; the rest of each line differs.
  const std::vector<std::string> lines = {"A1", "A2", "A3", "B1", "C1", "C2"};
  struct Case {
    SelectionMode mode;
    int32_t group;
    std::vector<int> written;
  } cases[] = {
      {U, 1, {1, 4, 5}},
      {D, 1, {2, 3, 6}},
      {U, 2, {1, 2, 4, 5, 6}},
      {D, 2, {3}},
      {U, 3, {1, 2, 3, 4, 5, 6}},
      {D, 3, {}},
      {U, 2147483647, {1, 2, 3, 4, 5, 6}},
      {D, 2147483647, {}},
  };
  for (const Case& c : cases) {
    Result r = group(make_parts(c.mode, c.group, {{1, 1}}), lines);
    EXPECT_EQ(r.written, c.written) << (c.mode == U ? "UNIQUE " : "DUPLICATES ") << c.group;
    EXPECT_EQ(r.dups, 3);
  }
}

TEST(Grouping, KeysAndRuns) {
  const std::string hundred(100, 'k');
  struct Case {
    const char* what;
    std::vector<Columns> ranges;
    std::vector<std::string> lines;
    std::vector<int> unique_written;
    int64_t dups;
  } cases[] = {
      {"default key: the first 100 columns", {}, {hundred + "x", hundred + "y", hundred}, {1}, 2},
      {"default key: shorter lines agree completely", {}, {"abc", "abcd", "abc"}, {1, 2, 3}, 0},
      {"empty lines form one run", {}, {"", "", "a"}, {1, 3}, 1},
      {"lines shorter than the first column: empty keys", {{10, 3}}, {"a", "b", "c"}, {1}, 2},
      {"an empty key still starts the first run", {{10, 3}}, {"a"}, {1}, 0},
      {"letter case counts", {}, {"abc", "ABC", "abc"}, {1, 2, 3}, 0},
      {"unsorted input: equal keys apart are separate runs",
       {{1, 1}},
       {"A", "B", "A"},
       {1, 2, 3},
       0},
      {"a range of length 0 adds nothing", {{1, 1}, {5, 0}}, {"a   x", "a   y"}, {1}, 1},
      {"pieces joined without separators",
       {{1, 2}, {5, 2}},
       {"abXXcd", "abYYcd", "abZZce"},
       {1, 3},
       1},
      {"a line ending inside a range gives a shorter piece",
       {{1, 1}, {3, 5}},
       {"a", "a b", "a"},
       {1, 2, 3},
       0},
      {"the key is never padded", {{1, 4}}, {"ab", "ab", "ab c"}, {1, 3}, 1},
      {"keys of growing length", {}, {"a", "ab", "ab", "abc", "abc"}, {1, 2, 4}, 2},
      // Ranges that only /C lets through take the part inside the line.
      {"first column below 1", {{-1, 4}}, {"abX", "abY", "aZ"}, {1, 3}, 1},
      {"first column 0", {{0, 3}}, {"abX", "abY"}, {1}, 1},
      {"negative length: empty keys", {{2, -3}}, {"abc", "xyz"}, {1}, 1},
      {"range wholly before the line", {{-10, 5}}, {"abc", "xyz"}, {1}, 1},
  };
  for (const Case& c : cases) {
    Result u = group(make_parts(U, 1, c.ranges), c.lines);
    EXPECT_EQ(u.written, c.unique_written) << c.what;
    EXPECT_EQ(u.dups, c.dups) << c.what;
    // Every line is written by exactly one of the two modes.
    Result d = group(make_parts(D, 1, c.ranges), c.lines);
    EXPECT_EQ(u.written_count + d.written_count, static_cast<int64_t>(c.lines.size())) << c.what;
    EXPECT_EQ(d.dups, c.dups) << c.what;
  }
}

TEST(Grouping, AVeryLongRunIsLikeAShortOne) {
  const std::vector<std::string> lines(40000, "same");
  Result u = group(make_parts(U, 2), lines);
  EXPECT_EQ(u.written, (std::vector<int>{1, 2}));
  EXPECT_EQ(u.dups, 39999);
  Result d = group(make_parts(D, 2), lines);
  EXPECT_EQ(d.written_count, 39998);
  EXPECT_EQ(d.written.front(), 3);
  EXPECT_EQ(d.dups, 39999);
  Result g = group(make_parts(U, 40000), lines);
  EXPECT_EQ(g.written_count, 40000);
}

// Lines padded as the line reader pads them take the branch-free path for
// keys of up to 16 bytes and the inline one for longer keys: they decide
// every line as the plain path does, and count the same runs that came
// back, whatever the bytes after the line, in both modes, at every group
// size, with keys shorter and longer than 16 bytes (and than the 256 the
// inline comparison takes) and lines crossing between.
TEST(Grouping, PaddedLinesAreDecidedAsPlainOnes) {
  uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    if (!lines.empty() && next() % 2 == 0) {
      std::string line = lines.back();  // a repeat, or one that differs late
      if (next() % 3 == 0 && !line.empty()) line[next() % line.size()] ^= 1;
      lines.push_back(line);
    } else {
      std::string line(next() % 4 == 0 ? 240 + next() % 40 : next() % 40, 'a');
      for (char& c : line) c = static_cast<char>('a' + next() % 2);
      lines.push_back(line);
    }
  }
  // Each line in a buffer of its own, followed by bytes that differ.
  std::vector<std::string> buffers;
  for (const std::string& line : lines)
    buffers.push_back(line + std::string(kPadded, static_cast<char>('0' + next() % 10)));
  for (SelectionMode mode : {U, D}) {
    for (int32_t size : {1, 2, 3}) {
      for (std::vector<Columns> ranges : {std::vector<Columns>{},
                                          {{1, 5}},
                                          {{1, 16}},
                                          {{1, 17}},
                                          {{1, 33}},
                                          {{1, 256}},
                                          {{1, 257}},
                                          {{1, 0}},
                                          {{2, 5}}}) {
        const Parts parts = make_parts(mode, size, ranges);
        Grouping plain(parts.key, parts.rules), padded(parts.key, parts.rules);
        padded.set_lines_padded();
        for (size_t i = 0; i < lines.size(); ++i) {
          ASSERT_EQ(padded.decide(std::string_view(buffers[i].data(), lines[i].size())),
                    plain.decide(lines[i]))
              << "line " << i << ", group " << size;
        }
        EXPECT_EQ(padded.dups(), plain.dups());
        EXPECT_EQ(padded.written(), plain.written());
        EXPECT_EQ(padded.runs_back(), plain.runs_back());
      }
    }
  }
}

TEST(Grouping, OnlyTheLinesItIsGivenCount) {
  // The driver hands over only the lines that passed the filter: a dropped
  // line between two equal keys does not break their run.
  Result r = group(make_parts(U, 1, {{1, 1}}), {"A kept", "A kept too"});
  EXPECT_EQ(r.written, (std::vector<int>{1}));
  EXPECT_EQ(r.dups, 1);
}

TEST(Grouping, RunsThatComeBackAreCounted) {
  // Keys B, A, A, C, B, B, D, A: A, B and A again come back below the run
  // before them; padded and plain lines alike, short keys and long.
  for (const bool padded : {false, true}) {
    for (const size_t width : {size_t{1}, size_t{40}}) {
      Grouping grouping(KeySpec{}, RunRules{});
      if (padded) grouping.set_lines_padded();
      std::vector<std::string> lines;
      for (const char c : std::string("BAACBBDA"))
        lines.push_back(std::string(width, c) + std::string(kPadded, '.'));
      for (const std::string& line : lines) grouping.decide(std::string_view(line.data(), width));
      EXPECT_EQ(grouping.runs_back(), 3) << padded << width;
    }
  }
}

TEST(Grouping, RunsBackLeftUncountedDecideTheSame) {
  // A run that does not report them leaves the order out; the lines are
  // decided as they are otherwise.
  for (const bool padded : {false, true}) {
    for (const size_t width : {size_t{1}, size_t{40}}) {
      Grouping counted(KeySpec{}, RunRules{}), uncounted(KeySpec{}, RunRules{});
      uncounted.count_runs_back(false);
      if (padded) {
        counted.set_lines_padded();
        uncounted.set_lines_padded();
      }
      for (const char c : std::string("BAACBBDA")) {
        const std::string line = std::string(width, c) + std::string(kPadded, '.');
        const std::string_view key(line.data(), width);
        EXPECT_EQ(uncounted.decide(key), counted.decide(key)) << padded << width;
      }
      EXPECT_EQ(counted.runs_back(), 3) << padded << width;
      EXPECT_EQ(uncounted.runs_back(), 0) << padded << width;
      EXPECT_EQ(uncounted.dups(), counted.dups()) << padded << width;
    }
  }
}

// Lines of one buffer decided a batch at a time, the previous key compared
// where it stands: every line decided as decide() decides it, the same
// counts and runs back, the lines that are not kept skipped, and the stop
// before a line longer than the longest asked for; batches of every size,
// a key remembered across them, keys of up to 16 bytes, longer than 16 and
// than 256, default and cut keys.
TEST(Grouping, LinesDecidedTogetherAsOneByOne) {
  uint64_t state = 11;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  // The lines one after another in one buffer, padded at its end.
  std::string buffer;
  std::vector<std::pair<size_t, size_t>> places;
  std::string last;
  for (int i = 0; i < 4000; ++i) {
    std::string line;
    if (!last.empty() && next() % 2 == 0) {
      line = last;  // a repeat, or one that differs late
      if (next() % 3 == 0) line[next() % line.size()] ^= 1;
    } else {
      line.assign(next() % 5 == 0 ? 240 + next() % 40 : next() % 30, 'a');
      for (char& c : line) c = static_cast<char>('a' + next() % 2);
    }
    places.push_back({buffer.size(), line.size()});
    buffer += line + "\r\n";
    last = line;
  }
  buffer += std::string(kPadded, '\0');
  std::vector<std::string_view> lines;
  for (const auto& [at, size] : places) lines.emplace_back(buffer.data() + at, size);
  std::unique_ptr<bool[]> kept(new bool[lines.size()]);
  for (size_t i = 0; i < lines.size(); ++i) kept[i] = next() % 5 != 0;
  std::unique_ptr<bool[]> write(new bool[lines.size()]);
  for (const bool with_kept : {false, true}) {
    for (const size_t batch : {size_t{1}, size_t{7}, size_t{1024}, lines.size()}) {
      for (const size_t longest : {SIZE_MAX, size_t{250}}) {
        for (std::vector<Columns> ranges :
             {std::vector<Columns>{}, {{1, 5}}, {{1, 17}}, {{1, 0}}, {{2, 5}}}) {
          const Parts parts = make_parts(next() % 2 ? U : D, 1 + next() % 2, ranges);
          Grouping one(parts.key, parts.rules), together(parts.key, parts.rules);
          one.set_lines_padded();
          together.set_lines_padded();
          const bool* marks = with_kept ? kept.get() : nullptr;
          for (size_t from = 0; from < lines.size(); from += batch) {
            const size_t to = std::min(lines.size(), from + batch);
            for (size_t i = from; i < to; ++i) {
              const size_t stop =
                  together.decide_lines(lines.data(), marks, i, to, longest, write.get());
              for (; i < stop; ++i) {
                const bool kept_line = marks == nullptr || marks[i];
                ASSERT_EQ(write[i], kept_line && one.decide(lines[i]))
                    << "line " << i << ", batch " << batch;
              }
              if (i < to) {  // stopped before a long line: it alone
                ASSERT_GT(lines[i].size(), longest);
                ASSERT_EQ(together.decide(lines[i]), one.decide(lines[i])) << "line " << i;
              }
            }
          }
          EXPECT_EQ(together.dups(), one.dups());
          EXPECT_EQ(together.written(), one.written());
          EXPECT_EQ(together.runs_back(), one.runs_back());
          EXPECT_EQ(together.last_key(), one.last_key());
        }
      }
    }
  }
}

}  // namespace
}  // namespace siftone
