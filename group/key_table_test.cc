#include "group/key_table.h"

#include <gtest/gtest.h>

#include <cstring>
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
    const KeyTable::Ref ref = table.find_or_add(key, &added);
    EXPECT_EQ(added, expected.count(key) == 0) << key;
    table.add_one(ref);
    ++expected[key];
    EXPECT_EQ(table.key(ref), key);
  }
  EXPECT_EQ(table.size(), expected.size());
  for (const auto& [key, count] : expected) {
    KeyTable::Ref ref = 0;
    ASSERT_TRUE(table.find(key, &ref)) << key;
    EXPECT_EQ(table.count(ref), count) << key;
  }
  KeyTable::Ref ref = 0;
  EXPECT_FALSE(table.find("c", &ref));
  EXPECT_FALSE(table.find("abc", &ref));
}

TEST(KeyTable, ManyKeysThroughGrowthAndCollidingHashes) {
  // A seed of 0 and keys that differ in one byte; past a few chunks of
  // entries and many doublings of the table.
  for (const uint64_t seed : {uint64_t{0}, uint64_t{0xFFFFFFFFFFFFFFFF}}) {
    KeyTable table(seed, true);
    std::mt19937_64 draw(seed);
    std::map<std::string, KeyTable::Ref> seen;
    for (int i = 0; i < 300000; ++i) {
      std::string key = "key-" + std::to_string(draw() % 200000);
      if (i % 7 == 0) key.append(40, static_cast<char>('a' + i % 3));
      bool added = false;
      const KeyTable::Ref ref = table.find_or_add(key, &added);
      auto [at, fresh] = seen.emplace(key, ref);
      ASSERT_EQ(added, fresh) << key;
      ASSERT_EQ(at->second, ref) << key;
      table.add_one(ref);
      EXPECT_EQ(table.add_one_second(ref), table.count(ref));
    }
    EXPECT_EQ(table.size(), seen.size());
    for (const auto& [key, ref] : seen) {
      KeyTable::Ref found = 0;
      ASSERT_TRUE(table.find(key, &found));
      EXPECT_EQ(found, ref);
      EXPECT_EQ(table.key(ref), key);
    }
    // Per key: a record header of 24 bytes with the second count, and at
    // most 21.3 bytes of table, besides the keys' bytes and the arena's
    // last block.
    size_t key_bytes = 0;
    for (const auto& [key, ref] : seen) key_bytes += key.size();
    EXPECT_LE(table.bytes_held(), key_bytes + 48 * seen.size() + ByteArena::kBlock);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    KeyTable::Ref found = 0;
    EXPECT_FALSE(table.find(seen.begin()->first, &found));
  }
}

TEST(KeyTable, HashesDependOnTheSeedAndEveryByte) {
  EXPECT_NE(key_hash("abc", 1), key_hash("abc", 2));
  EXPECT_NE(key_hash("abcdefgh1", 1), key_hash("abcdefgh2", 1));
  EXPECT_NE(key_hash(std::string_view("a\0", 2), 1), key_hash("a", 1));
  EXPECT_EQ(key_hash("same", 7), key_hash(std::string("same"), 7));
  // Every byte of every length counts, the tail's too.
  for (size_t n = 1; n <= 24; ++n) {
    const std::string key(n, 'k');
    for (size_t i = 0; i < n; ++i) {
      std::string other = key;
      other[i] = 'j';
      EXPECT_NE(key_hash(key, 3), key_hash(other, 3)) << n << " " << i;
    }
  }
}

TEST(ByteArena, LargeStringsInBlocksOfTheirOwnKeepTheOthersInPlace) {
  ByteArena arena;
  const char* small = arena.keep("small");
  const std::string large(ByteArena::kBlock, 'x');
  uint64_t big_ref = 0;
  char* big = arena.room(large.size(), &big_ref);
  std::memcpy(big, large.data(), large.size());
  uint64_t after_ref = 0;
  char* after = arena.room(5, &after_ref);
  std::memcpy(after, "after", 5);
  EXPECT_EQ(std::string(small, 5), "small");
  EXPECT_EQ(std::string(arena.at(big_ref), large.size()), large);
  EXPECT_EQ(std::string(arena.at(after_ref), 5), "after");
  EXPECT_EQ(after, small + 5);  // the block in use stayed in use
  EXPECT_EQ(arena.at(0), small);
}

// What a table takes from the system never passes what cost_of_add() told
// before each key (nor cost_of_adding() of a batch of that one key),
// through blocks begun and growths of the table, in blocks of 1 MiB and of
// 4 KiB; each key is visited once, with its place.
TEST(KeyTable, TheCostOfAKeyToldBeforeItIsAddedAndEveryKeyVisited) {
  for (const size_t block : {ByteArena::kBlock, size_t{4096}}) {
    KeyTable table(3, false, block);
    for (int i = 0; i < 20000; ++i) {
      const std::string key =
          "key" + std::to_string(i) + std::string(static_cast<size_t>(i % 700), 'x');
      const size_t before = table.bytes_held();
      const size_t most = table.cost_of_add(key.size());
      // The bound of a batch covers the bound of its one key.
      EXPECT_GE(table.cost_of_adding(1, key.size()), most) << i;
      bool added = false;
      table.add_one(table.find_or_add(key, &added));
      ASSERT_TRUE(added);
      ASSERT_LE(table.bytes_held(), before + most) << i;
    }
    std::map<std::string, uint32_t> seen;
    table.for_each([&](KeyTable::Ref ref) {
      EXPECT_EQ(table.count(ref), 1);
      seen[std::string(table.key(ref))] = table.place(ref);
    });
    ASSERT_EQ(seen.size(), 20000u);
    for (const auto& [key, place] : seen)
      EXPECT_EQ(place, static_cast<uint32_t>(table.hash_of(key) >> 32));
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_LT(table.bytes_held(), size_t{64} << 10);  // the memory given back
    KeyTable::Ref ref = 0;
    EXPECT_FALSE(table.find("key1", &ref));
  }
}

}  // namespace
}  // namespace siftone
