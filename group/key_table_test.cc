#include "group/key_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace siftone {
namespace {

TEST(KeyTable, EachKeyOnceWithItsCount) {
  KeyTable table(1);
  const std::string keys[] = {"a", "b", "", "a", "ab", "", "b", "a", std::string("a\0", 2)};
  std::map<std::string, int64_t> expected;
  for (const std::string& key : keys) {
    bool added = false;
    const KeyTable::Index index = table.find_or_add(key, &added);
    EXPECT_EQ(added, expected.count(key) == 0) << key;
    ++table.entry(index).count;
    ++expected[key];
    EXPECT_EQ(std::string(table.entry(index).bytes, table.entry(index).size), key);
  }
  EXPECT_EQ(table.size(), expected.size());
  for (const auto& [key, count] : expected) {
    KeyTable::Index index = 0;
    ASSERT_TRUE(table.find(key, &index)) << key;
    EXPECT_EQ(table.entry(index).count, count) << key;
  }
  KeyTable::Index index = 0;
  EXPECT_FALSE(table.find("c", &index));
  EXPECT_FALSE(table.find("abc", &index));
}

TEST(KeyTable, ManyKeysThroughGrowthAndCollidingHashes) {
  // A seed of 0 and keys that differ in one byte; past a few chunks of
  // entries and many doublings of the table.
  for (const uint64_t seed : {uint64_t{0}, uint64_t{0xFFFFFFFFFFFFFFFF}}) {
    KeyTable table(seed, true);
    std::mt19937_64 draw(seed);
    std::map<std::string, KeyTable::Index> seen;
    for (int i = 0; i < 300000; ++i) {
      std::string key = "key-" + std::to_string(draw() % 200000);
      if (i % 7 == 0) key.append(40, static_cast<char>('a' + i % 3));
      bool added = false;
      const KeyTable::Index index = table.find_or_add(key, &added);
      auto [at, fresh] = seen.emplace(key, index);
      ASSERT_EQ(added, fresh) << key;
      ASSERT_EQ(at->second, index) << key;
      ++table.second_count(index);
    }
    EXPECT_EQ(table.size(), seen.size());
    for (const auto& [key, index] : seen) {
      KeyTable::Index found = 0;
      ASSERT_TRUE(table.find(key, &found));
      EXPECT_EQ(found, index);
    }
    // Per key: an entry of 32 bytes with the second count, and at most
    // 10.7 bytes of table, besides the keys' bytes and the arena's blocks.
    size_t key_bytes = 0;
    for (const auto& [key, index] : seen) key_bytes += key.size();
    EXPECT_LE(table.bytes_held(),
              key_bytes + 48 * seen.size() + 2 * ByteArena::kBlock + 65536 * 32);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    KeyTable::Index found = 0;
    EXPECT_FALSE(table.find(seen.begin()->first, &found));
  }
}

TEST(KeyTable, HashesDependOnTheSeedAndEveryByte) {
  EXPECT_NE(key_hash("abc", 1), key_hash("abc", 2));
  EXPECT_NE(key_hash("abcdefgh1", 1), key_hash("abcdefgh2", 1));
  EXPECT_NE(key_hash(std::string_view("a\0", 2), 1), key_hash("a", 1));
  EXPECT_EQ(key_hash("same", 7), key_hash(std::string("same"), 7));
}

TEST(ByteArena, LargeStringsInBlocksOfTheirOwnKeepTheOthersInPlace) {
  ByteArena arena;
  const char* small = arena.keep("small");
  const std::string large(ByteArena::kBlock, 'x');
  const char* big = arena.keep(large);
  const char* after = arena.keep("after");
  EXPECT_EQ(std::string(small, 5), "small");
  EXPECT_EQ(std::string(big, large.size()), large);
  EXPECT_EQ(std::string(after, 5), "after");
  EXPECT_EQ(after, small + 5);  // the block in use stayed in use
}

}  // namespace
}  // namespace siftone
