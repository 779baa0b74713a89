/*
 * Runs tables of cases through header_names and name_fields. The first table gives a header and
 * its separator and expects the names in order; the second resolves one word in a plan of two
 * ranges and expects either the new range or the refusal's message. An empty message marks a case
 * that must succeed.
 */
#include "setup/field_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace siftone {
namespace {

TEST(HeaderNames, EachSeparatorsFields) {
  struct Case {
    std::string_view header;
    FieldSeparator separator;
    std::vector<std::string> names;
  };
  // The separator's values are its byte, the blanks flag and the csv flag. With blanks, outer and
  // doubled spaces give no empty names; with a tab, doubled and final ones do.
  const Case cases[] = {
      {"id\tname\tcity", {'\t', false, false}, {"id", "name", "city"}},
      {"id\t\tcity\t", {'\t', false, false}, {"id", "", "city", ""}},
      {"", {'\t', false, false}, {""}},
      {"  id  name ", {' ', true, false}, {"id", "name"}},
      {"id,\"full, name\",\"say \"\"x\"\"\"",
       {',', false, true},
       {"id", "full, name", "say \"x\""}},
      {"a;\"b;c\"", {';', false, true}, {"a", "b;c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(header_names(c.header, c.separator), c.names) << c.header;
}

TEST(NameFields, NamesRangesAndRefusals) {
  struct Case {
    std::string word;
    std::string_view header;
    Range range;  // {0, 0}: refused
    std::string_view message;
  };
  const Case cases[] = {
      {"name", "id\tname\tcity", {2, 2}, ""},
      {"id", "id\tname\tcity", {1, 1}, ""},
      {"city", "id\tname\tcity", {3, 3}, ""},  // the last field
      {"name-city", "id\tname\tcity", {2, 3}, ""},
      {"id-id", "id\tname\tcity", {1, 1}, ""},
      // A name holding a dash matches before a range of names is read.
      {"last-first", "last-first\tlast\tfirst", {1, 1}, ""},
      {"a-b-c", "a-b\tc\tx", {1, 2}, ""},
      {"a-b-c", "a\tb-c\tx", {1, 2}, ""},
      {"nam", "id\tname\tcity", {0, 0}, "Field name \"nam\" is not in the header: id, name, city"},
      {"Name", "id\tname", {0, 0}, "Field name \"Name\" is not in the header: id, name"},
      {"x", "x\ty\tx", {0, 0}, "Field name \"x\" stands twice in the header: x, y, x"},
      {"city-name", "id\tname\tcity", {0, 0}, "End field has to be smaller than first"},
  };
  for (const Case& c : cases) {
    // A new plan for every case, since name_fields changes the ranges and empties the list.
    RunPlan plan;
    plan.key.source = KeySpec::Source::kFields;
    plan.key.ranges = {{5, 5}, {1, 1}};
    // The 1 is the index into ranges, so the second range is the one the word replaces.
    plan.field_names = {{1, c.word}};
    const std::optional<Refusal> refusal = name_fields(plan, c.header);
    if (c.message.empty()) {
      ASSERT_FALSE(refusal) << c.word;
      EXPECT_EQ(plan.key.ranges[1], c.range) << c.word;
      EXPECT_EQ(plan.key.ranges[0], (Range{5, 5}));  // a numbered range stays
      EXPECT_TRUE(plan.field_names.empty());
    } else {
      // ASSERT ends the whole test here, so an empty refusal is never read below.
      ASSERT_TRUE(refusal) << c.word;
      EXPECT_EQ(refusal->message.bytes(), c.message) << c.word;
    }
  }
}

}  // namespace
}  // namespace siftone
