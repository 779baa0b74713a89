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

// Runs of one-letter lines, each letter its own key, a line at a time.
std::string written(const UniqRules& rules, const std::string& letters) {
  Text out;
  UniqRunWriter<Text> writer(rules, out);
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

UniqRules rules(bool count, bool d, bool u, bool all, UniqDelimit delimit = UniqDelimit::kNone) {
  UniqRules r;
  r.count = count;
  if (d || all) r.unique = false;
  if (u) r.first_repeated = false;
  r.later_repeated = all;
  r.delimit = delimit;
  return r;
}

UniqRules group(UniqGroupMethod method) {
  UniqRules r;
  r.group = true;
  r.group_method = method;
  return r;
}

TEST(UniqRunWriter, EveryModeAsGnuUniqWritesIt) {
  const std::string input = "aabcccd";
  struct Case {
    UniqRules rules;
    std::string text;
  } cases[] = {
      {rules(false, false, false, false), "a|b|c|d|"},
      {rules(true, false, false, false), "2:a|1:b|3:c|1:d|"},
      {rules(false, true, false, false), "a|c|"},
      {rules(false, false, true, false), "b|d|"},
      {rules(false, true, true, false), ""},
      {rules(true, true, false, false), "2:a|3:c|"},
      {rules(true, false, true, false), "1:b|1:d|"},
      {rules(false, false, false, true), "a|a|c|c|c|"},
      {rules(false, false, true, true), "a|c|c|"},  // -D -u: a group but its last line
      {rules(false, false, false, true, UniqDelimit::kPrepend), "=|a|a|=|c|c|c|"},
      {rules(false, false, false, true, UniqDelimit::kSeparate), "a|a|=|c|c|c|"},
      {rules(false, false, true, true, UniqDelimit::kSeparate), "a|=|c|c|"},
      {group(UniqGroupMethod::kSeparate), "a|a|=|b|=|c|c|c|=|d|"},
      {group(UniqGroupMethod::kPrepend), "=|a|a|=|b|=|c|c|c|=|d|"},
      {group(UniqGroupMethod::kAppend), "a|a|=|b|=|c|c|c|=|d|=|"},
      {group(UniqGroupMethod::kBoth), "=|a|a|=|b|=|c|c|c|=|d|=|"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.rules, input), c.text) << c.text;
}

TEST(UniqRunWriter, EmptyInputAndOneLine) {
  EXPECT_EQ(written(group(UniqGroupMethod::kBoth), ""), "");
  EXPECT_EQ(written(group(UniqGroupMethod::kBoth), "x"), "=|x|=|");
  EXPECT_EQ(written(rules(true, false, false, false), "x"), "1:x|");
  EXPECT_EQ(written(rules(false, false, false, true, UniqDelimit::kPrepend), "x"), "");
}

// A run given as pieces of several lines writes what it writes a line at
// a time.
TEST(UniqRunWriter, PiecesOfSeveralLines) {
  const std::string bytes = "c\nc\nc\n";
  const RunPiece three{std::string_view(bytes).substr(0, 1), std::string_view(bytes).substr(4, 1),
                       3, bytes, true};
  for (const UniqRules& r :
       {rules(false, false, true, true, UniqDelimit::kSeparate), rules(true, false, false, false),
        group(UniqGroupMethod::kBoth), rules(false, false, false, true, UniqDelimit::kPrepend)}) {
    Text out;
    UniqRunWriter<Text> writer(r, out);
    writer.start(RunPiece::line("a"), "a");
    writer.start(three, three.first);
    writer.extend(RunPiece::line("c"));
    writer.finish();
    EXPECT_EQ(out.text, written(r, "acccc"));
  }
}

}  // namespace
}  // namespace siftone
