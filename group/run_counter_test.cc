#include "group/run_counter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace siftone {
namespace {

constexpr SelectionMode U = SelectionMode::kUnique;
constexpr SelectionMode D = SelectionMode::kDuplicates;

// Runs of 3, 1 and 2 lines: the candidates, the positions, the repeats.
TEST(RunCounter, CandidatesAndPositionsOfEachRun) {
  const std::vector<bool> same = {false, true, true, false, false, true};
  struct Case {
    SelectionMode mode;
    int64_t group;
    std::string candidates;  // one letter a line: y or n
  } cases[] = {
      {U, 1, "ynnyyn"},
      {D, 1, "nyynny"},
      {U, 2, "yynyyy"},
      {D, 2, "nnynnn"},
      {U, 3, "yyyyyy"},
      {D, 3, "nnnnnn"},
      {U, RunRules::kWholeRun, "yyyyyy"},
  };
  for (const Case& c : cases) {
    RunRules rules;
    rules.mode = c.mode;
    rules.group_size = c.group;
    RunCounter counter(rules);
    std::string got;
    std::vector<int64_t> positions;
    for (bool s : same) {
      got += counter.next(s) ? 'y' : 'n';
      positions.push_back(counter.position());
    }
    EXPECT_EQ(got, c.candidates) << c.group;
    EXPECT_EQ(positions, (std::vector<int64_t>{1, 2, 3, 1, 1, 2}));
    EXPECT_EQ(counter.dups(), 3);
  }
}

// The candidate rule at both ends of the group.
TEST(RunRules, CandidateAtTheGroupsEdge) {
  RunRules rules;
  rules.group_size = 4;
  EXPECT_TRUE(rules.candidate(1));
  EXPECT_TRUE(rules.candidate(4));
  EXPECT_FALSE(rules.candidate(5));
  rules.mode = D;
  EXPECT_FALSE(rules.candidate(4));
  EXPECT_TRUE(rules.candidate(5));
  rules.mode = U;
  rules.group_size = RunRules::kWholeRun;
  EXPECT_TRUE(rules.candidate(INT64_MAX));
}

// Lines counted elsewhere go on from where they left the run.
TEST(RunCounter, CountedElsewhereGoesOn) {
  RunRules rules;
  rules.group_size = 2;
  RunCounter counter(rules);
  counter.next(false);
  counter.add_counted(5, 2);
  EXPECT_EQ(counter.dups(), 5);
  EXPECT_FALSE(counter.next(true));  // the third line of its run
  EXPECT_EQ(counter.position(), 3);
  EXPECT_TRUE(counter.next(false));
}

TEST(PreviousKey, SameOnlyAfterTheFirstAndForEqualBytes) {
  PreviousKey previous;
  EXPECT_FALSE(previous.same(""));  // nothing before the first
  previous.remember("");
  EXPECT_TRUE(previous.same(""));
  const std::string long_key(100, 'k');
  previous.remember(long_key);
  EXPECT_TRUE(previous.same(long_key));
  EXPECT_FALSE(previous.same(long_key.substr(1)));
  EXPECT_EQ(previous.view(), long_key);
  // Short keys with kPadded bytes readable after them.
  const std::string a = std::string("abc") + std::string(kPadded, 'x');
  const std::string b = std::string("abc") + std::string(kPadded, 'y');
  previous.remember_short(a.data(), 3);
  EXPECT_TRUE(previous.same_short(b.data(), 3));
  EXPECT_FALSE(previous.same_short(b.data(), 4));
  previous.forget();
  EXPECT_FALSE(previous.same_short(b.data(), 3));
}

TEST(PreviousKey, AboveInByteOrderShortAndLong) {
  // Every pair of keys of up to kPadded bytes from a small alphabet, with
  // other bytes after them: the branch-free form agrees with the plain one.
  std::mt19937 draw(26);
  const char alphabet[] = {'\0', 'a', 'b', '\xff'};
  for (int i = 0; i < 20000; ++i) {
    std::string a, b;
    const size_t na = draw() % (kPadded + 1), nb = draw() % (kPadded + 1);
    for (size_t j = 0; j < na; ++j) a += alphabet[draw() % 4];
    for (size_t j = 0; j < nb; ++j) b += alphabet[draw() % 4];
    if (draw() % 2 == 0 && nb >= na) b.replace(0, na, a);  // one the start of the other
    const std::string padded_a = a + std::string(kPadded, static_cast<char>(draw()));
    const std::string padded_b = b + std::string(kPadded, static_cast<char>(draw()));
    const bool expected = a > b;  // std::string compares bytes as unsigned char
    EXPECT_EQ(PreviousKey::key_above(a, b), expected) << i;
    PreviousKey previous;
    EXPECT_FALSE(previous.above(b));  // nothing before the first
    EXPECT_FALSE(previous.above_short(padded_b.data(), nb));
    previous.remember_short(padded_a.data(), na);
    EXPECT_EQ(previous.above_short(padded_b.data(), nb), expected) << i;
    EXPECT_EQ(previous.above(b), expected) << i;
  }
}

// The bytes a key is read back from: a string, by offset; reads counted.
class StringRereader final : public KeyRereader {
 public:
  explicit StringRereader(std::string text) : text_(std::move(text)) {}
  bool read(int64_t offset, char* into, size_t size) const override {
    ++reads;
    if (offset < 0 || static_cast<size_t>(offset) + size > text_.size()) return false;
    text_.copy(into, size, static_cast<size_t>(offset));
    return true;
  }
  mutable int reads = 0;

 private:
  std::string text_;
};

// A key remembered by its place is compared piece by piece with the bytes
// there, only when the lengths agree; remembering bytes again ends it.
TEST(PreviousKey, ByItsPlaceComparedPieceByPiece) {
  const std::string key(200 * 1024 + 7, 'k');  // several pieces and a short one
  std::string other = key;
  other.back() = 'x';
  std::string first_differs = key;
  first_differs.front() = 'x';
  const StringRereader file("head" + key + "tail");
  struct Case {
    std::string next;
    bool same;
    bool reads;  // the file is read
  } cases[] = {
      {key, true, true},         {other, false, true}, {first_differs, false, true},
      {key + "k", false, false}, {"k", false, false},  {"", false, false},
  };
  for (const Case& c : cases) {
    PreviousKey previous;
    previous.remember_at(4, key.size(), file);
    EXPECT_TRUE(previous.by_place());
    const int reads = file.reads;
    EXPECT_EQ(previous.same(c.next), c.same) << c.next.size();
    EXPECT_EQ(file.reads > reads, c.reads) << c.next.size();
  }
  PreviousKey previous;
  previous.remember_at(4, key.size(), file);
  previous.remember("abc");
  EXPECT_FALSE(previous.by_place());
  EXPECT_TRUE(previous.same("abc"));
  previous.remember_at(4, key.size(), file);
  previous.forget();
  EXPECT_FALSE(previous.same(key));
}

}  // namespace
}  // namespace siftone
