#include "group/held_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace siftone {
namespace {

std::vector<std::string> held(const HeldLines& lines) {
  std::vector<std::string> out;
  lines.for_each([&](std::string_view line) { out.emplace_back(line); });
  return out;
}

// Lines of every length a length byte changes at, one longer than a block,
// and enough of them to fill several blocks, come back whole and in order;
// after clear() none is left and the next run's lines follow.
TEST(HeldLines, EveryLineBackInOrder) {
  std::vector<std::string> lines;
  for (size_t size : {0UL, 1UL, 127UL, 128UL, 16383UL, 16384UL, 2097152UL + 5})
    lines.push_back(std::string(size, static_cast<char>('a' + lines.size())));
  for (int i = 0; i < 100000; ++i) lines.push_back("line " + std::to_string(i));
  HeldLines store;
  for (const std::string& line : lines) store.add(line);
  EXPECT_EQ(store.size(), lines.size());
  EXPECT_TRUE(held(store) == lines);
  store.clear();
  EXPECT_TRUE(store.empty());
  EXPECT_TRUE(held(store).empty());
  store.add("again");
  EXPECT_EQ(held(store), std::vector<std::string>{"again"});
}

}  // namespace
}  // namespace siftone
