#include "group/uniq_run_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace siftone {
namespace {

// What the writer writes, one line per record as "|" ends it, "=" for an
// empty line between groups, a count before its line.
class Text {
 public:
  void line(std::string_view t) { text += std::string(t) + "|"; }
  void counted(uint64_t n, std::string_view t) {
    text += std::to_string(n) + ":" + std::string(t) + "|";
  }
  void lines(std::string_view bytes, bool ended) {
    for (char c : bytes) text += c == '\n' ? '|' : c;
    if (!ended) text += '|';
  }
  void separator() { text += "=|"; }
  std::string text;
};

// The engine's rules of a GNU uniq mode, and whether each candidate is
// written as the line before it.
struct Mode {
  RunRules rules;
  bool line_before = false;
};

// Each run's first line, of runs of min_run to max_run lines, counted or
// not (no option, -d, -u, -c).
Mode first_lines(int64_t min_run, int64_t max_run, bool count = false) {
  Mode m;
  m.rules.min_run = min_run;
  m.rules.max_run = max_run;
  m.rules.count = count;
  return m;
}
constexpr int64_t kAny = INT64_MAX;

// -D: every line of runs of 2 or more; with -u every line but the last.
Mode all_repeated(RunRules::Separator separator = RunRules::Separator::kNone,
                  bool but_last = false) {
  Mode m;
  m.rules.min_run = 2;
  m.rules.separator = separator;
  if (but_last) {
    m.rules.mode = SelectionMode::kDuplicates;
    m.line_before = true;
  } else {
    m.rules.group_size = RunRules::kWholeRun;
  }
  return m;
}

// --group: every line, the separator, and one at the end or not.
Mode group(RunRules::Separator separator, bool at_end) {
  Mode m;
  m.rules.group_size = RunRules::kWholeRun;
  m.rules.separator = separator;
  m.rules.separator_at_end = at_end;
  return m;
}

// Runs of one-letter lines, each letter its own key, a line at a time.
std::string written(const Mode& mode, const std::string& letters) {
  Text out;
  UniqRunWriter<Text> writer(mode.rules, mode.line_before, out);
  std::vector<std::string> lines;
  for (char c : letters) lines.emplace_back(1, c);
  for (const std::string& line : lines) {
    if (writer.in_run() && writer.key() == line) {
      writer.extend(RunPiece::line(line));
    } else {
      writer.start(RunPiece::line(line), line);
    }
  }
  writer.finish();
  return out.text;
}

using Sep = RunRules::Separator;

TEST(UniqRunWriter, EveryModeAsGnuUniqWritesIt) {
  const std::string input = "aabcccd";
  struct Case {
    Mode mode;
    std::string text;
  } cases[] = {
      {first_lines(1, kAny), "a|b|c|d|"},
      {first_lines(1, kAny, true), "2:a|1:b|3:c|1:d|"},
      {first_lines(2, kAny), "a|c|"},
      {first_lines(1, 1), "b|d|"},
      {first_lines(2, 1), ""},
      {first_lines(2, kAny, true), "2:a|3:c|"},
      {first_lines(1, 1, true), "1:b|1:d|"},
      {all_repeated(), "a|a|c|c|c|"},
      {all_repeated(Sep::kNone, true), "a|c|c|"},  // -D -u: a group but its last line
      {all_repeated(Sep::kPrepend), "=|a|a|=|c|c|c|"},
      {all_repeated(Sep::kSeparate), "a|a|=|c|c|c|"},
      {all_repeated(Sep::kSeparate, true), "a|=|c|c|"},
      {all_repeated(Sep::kPrepend, true), "=|a|=|c|c|"},
      {group(Sep::kSeparate, false), "a|a|=|b|=|c|c|c|=|d|"},
      {group(Sep::kPrepend, false), "=|a|a|=|b|=|c|c|c|=|d|"},
      {group(Sep::kSeparate, true), "a|a|=|b|=|c|c|c|=|d|=|"},
      {group(Sep::kPrepend, true), "=|a|a|=|b|=|c|c|c|=|d|=|"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.mode, input), c.text) << c.text;
}

TEST(UniqRunWriter, EmptyInputAndOneLine) {
  EXPECT_EQ(written(group(Sep::kPrepend, true), ""), "");
  EXPECT_EQ(written(group(Sep::kPrepend, true), "x"), "=|x|=|");
  EXPECT_EQ(written(first_lines(1, kAny, true), "x"), "1:x|");
  EXPECT_EQ(written(all_repeated(Sep::kPrepend), "x"), "");
  EXPECT_EQ(written(all_repeated(Sep::kSeparate, true), "xx"), "x|");
}

// A run given as pieces of several lines writes what it writes a line at
// a time.
TEST(UniqRunWriter, PiecesOfSeveralLines) {
  const std::string bytes = "c\nc\nc\n";
  const RunPiece three{std::string_view(bytes).substr(0, 1), std::string_view(bytes).substr(4, 1),
                       3, bytes, true};
  for (const Mode& m : {all_repeated(Sep::kSeparate, true), first_lines(1, kAny, true),
                        first_lines(2, kAny), first_lines(1, 1), group(Sep::kPrepend, true),
                        all_repeated(Sep::kPrepend), all_repeated()}) {
    Text out;
    UniqRunWriter<Text> writer(m.rules, m.line_before, out);
    writer.start(RunPiece::line("a"), "a");
    writer.start(three, three.first);
    writer.extend(RunPiece::line("c"));
    writer.finish();
    EXPECT_EQ(out.text, written(m, "acccc"));
    // The piece in the middle of its run.
    Text middle;
    UniqRunWriter<Text> other(m.rules, m.line_before, middle);
    other.start(RunPiece::line("c"), "c");
    other.extend(three);
    other.extend(RunPiece::line("c"));
    other.start(RunPiece::line("d"), "d");
    other.finish();
    EXPECT_EQ(middle.text, written(m, "cccccd"));
  }
}

}  // namespace
}  // namespace siftone
