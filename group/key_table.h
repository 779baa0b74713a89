// The keys of the unsorted grouping, held exactly, each with its counts:
// an open-addressed table over an arena of key bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace siftone {

// The hash of a key, 64 bits, from a seed (a run takes a fresh one, so that
// no input can be made to collide on purpose).
uint64_t key_hash(std::string_view key, uint64_t seed);

// Byte strings kept in blocks that never move: a view handed out stays
// valid while the arena lives. No allocation per string: a block holds
// many (a string larger than a quarter of a block gets one of its own).
class ByteArena {
 public:
  static constexpr size_t kBlock = 1 << 20;

  ByteArena() = default;
  ByteArena(const ByteArena&) = delete;
  ByteArena& operator=(const ByteArena&) = delete;

  // A copy of `bytes`, with `extra` more writable bytes after it.
  char* keep(std::string_view bytes, size_t extra = 0);
  // The bytes taken from the system.
  size_t bytes_held() const { return held_; }
  void clear();

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* fill_ = nullptr;
  size_t room_ = 0;
  size_t held_ = 0;
};

// The keys met so far, each once, with a count of its lines and a second
// count that the caller uses as it likes (the lines met again on a second
// read). Keys are compared whole, never by their hash alone, so two keys
// never merge. Per key it holds the key's bytes, an entry of 24 bytes (32
// with the second count) and 4 to 10.7 bytes of table (load 3/8 to 3/4).
class KeyTable {
 public:
  struct Entry {
    const char* bytes;
    uint32_t size;
    uint32_t hash;  // the low half of the key's hash
    int64_t count;
  };
  using Index = uint32_t;

  // `second_count`: keep the second count of each key.
  explicit KeyTable(uint64_t seed, bool second_count = false);
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  // The entry of `key`, added with the count 0 when it is new (`*added`).
  // Throws std::bad_alloc when memory runs out, or for a key of 4 GiB or
  // more.
  Index find_or_add(std::string_view key, bool* added) {
    const uint64_t hash = key_hash(key, seed_);
    const uint32_t tag = static_cast<uint32_t>(hash);
    size_t slot = static_cast<size_t>(hash >> 32) & mask_;
    for (;;) {
      const Index held = slots_[slot];
      if (held == 0) break;
      const Entry& e = entry(held - 1);
      if (e.hash == tag && e.size == key.size() && same_bytes(e.bytes, key.data(), key.size())) {
        *added = false;
        return held - 1;
      }
      slot = (slot + 1) & mask_;
    }
    *added = true;
    return add(key, tag, slot);
  }
  // The entry of `key`, or nothing when it was never added.
  bool find(std::string_view key, Index* index) const;

  Entry& entry(Index index) { return entries_[index >> kChunkBits][index & kChunkMask]; }
  const Entry& entry(Index index) const {
    return entries_[index >> kChunkBits][index & kChunkMask];
  }
  int64_t& second_count(Index index) { return seconds_[index >> kChunkBits][index & kChunkMask]; }

  size_t size() const { return size_; }
  // The bytes held: keys, entries and table.
  size_t bytes_held() const;
  // Every key dropped; the table keeps its blocks' count small again.
  void clear();

 private:
  static constexpr unsigned kChunkBits = 16;
  static constexpr size_t kChunk = size_t{1} << kChunkBits;
  static constexpr size_t kChunkMask = kChunk - 1;

  Index add(std::string_view key, uint32_t tag, size_t slot);
  void grow();

  uint64_t seed_;
  bool second_count_;
  ByteArena arena_;
  std::vector<std::unique_ptr<Entry[]>> entries_;
  std::vector<std::unique_ptr<int64_t[]>> seconds_;
  std::vector<Index> slots_;  // entry index + 1; 0: empty
  size_t mask_ = 0;
  size_t size_ = 0;
};

}  // namespace siftone
