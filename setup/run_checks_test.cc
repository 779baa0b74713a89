/*
 * Holds refuse_run_rules to its messages and their precedence, and checks that the separator text
 * keeps the user's word apart from the program's own. The rule cases apply small changes to
 * default rules, so each row names just what differs.
 */
#include "setup/run_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace siftone {
namespace {

TEST(RefuseRunRules, EachRefusalAndWhatPasses) {
  const auto all = [](RunRules& s) { s.group_size = RunRules::kWholeRun; };
  const auto duplicates = [](RunRules& s) { s.mode = SelectionMode::kDuplicates; };
  const auto count = [](RunRules& s) { s.count = true; };
  struct Case {
    // Applied in turn to fresh default rules; the row with count, all and duplicates shows that
    // the /DUPLICATES clash is reported before the /ALL one.
    std::vector<std::function<void(RunRules&)>> changes;
    std::string message;  // empty: no refusal
  } cases[] = {
      {{}, ""},
      {{count}, ""},
      {{count, [](RunRules& s) { s.group_size = 3; }}, ""},
      {{count, [](RunRules& s) { s.min_run = 2; }}, ""},
      {{all, [](RunRules& s) { s.min_run = 2; }}, ""},
      {{duplicates, [](RunRules& s) { s.max_run = 2; }}, ""},
      {{[](RunRules& s) { s.min_run = 3, s.max_run = 3; }}, ""},
      {{count, duplicates}, "/COUNT cannot be used with /DUPLICATES"},
      {{count, all}, "/COUNT cannot be used with /ALL"},
      {{count, all, duplicates}, "/COUNT cannot be used with /DUPLICATES"},
      {{all, duplicates}, "/ALL cannot be used with /DUPLICATES"},
      {{[](RunRules& s) { s.min_run = 0; }}, "Invalid /MIN=k parameter"},
      {{[](RunRules& s) { s.min_run = -4; }}, "Invalid /MIN=k parameter"},
      {{[](RunRules& s) { s.max_run = 0; }}, "Invalid /MAX=k parameter"},
      {{[](RunRules& s) { s.min_run = 3, s.max_run = 2; }}, "/MIN=3 has to be at most /MAX=2"},
  };
  for (const Case& c : cases) {
    RunRules rules;
    for (const auto& change : c.changes) change(rules);
    std::optional<Message> refusal = refuse_run_rules(rules);
    // No refusal reads as an empty string, so passing and refused rows share one comparison.
    EXPECT_EQ(refusal ? refusal->bytes() : std::string(), c.message);
  }
}

TEST(RunTexts, TheSeparatorRefusalMarksTheWord) {
  Message message = texts::invalid_separator("ab");
  EXPECT_EQ(
      message,
      "Invalid /SEP=c parameter \"ab\": use TAB, BLANK, CSV or one character such as , ; | :");
  std::vector<std::pair<std::string, bool>> pieces;
  message.for_each_piece(
      [&](std::string_view text, bool outside) { pieces.emplace_back(text, outside); });
  // The prefix, the word and the suffix stay three pieces, and the word carries the outside flag,
  // which the comparison of the joined text above cannot show.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1], (std::pair<std::string, bool>{"ab", true}));
}

}  // namespace
}  // namespace siftone
