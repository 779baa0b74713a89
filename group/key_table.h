// The keys of the unsorted grouping, held exactly, each with its counts:
// an open-addressed table over an arena of key records.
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

// Byte strings kept in blocks that never move, each found again by a
// reference of 48 bits (its block and its offset). No allocation per
// string: a block holds many (a string larger than a quarter of a block
// gets one of its own).
class ByteArena {
 public:
  static constexpr unsigned kOffsetBits = 20;
  static constexpr size_t kBlock = size_t{1} << kOffsetBits;

  // `block`: the size of a block, at most kBlock (smaller where the bytes
  // held must stay under a small limit).
  explicit ByteArena(size_t block = kBlock) : block_(block < kBlock ? block : kBlock) {}
  ByteArena(const ByteArena&) = delete;
  ByteArena& operator=(const ByteArena&) = delete;

  // Room for `size` bytes; its reference in `*ref`.
  char* room(size_t size, uint64_t* ref);
  // A copy of `bytes`.
  char* keep(std::string_view bytes) {
    uint64_t ref = 0;
    char* kept = room(bytes.size(), &ref);
    if (!bytes.empty()) std::memcpy(kept, bytes.data(), bytes.size());
    return kept;
  }
  char* at(uint64_t ref) const { return blocks_[ref >> kOffsetBits].get() + (ref & (kBlock - 1)); }
  // The bytes taken from the system.
  size_t bytes_held() const { return held_; }
  // The bytes that room(size) would take from the system.
  size_t cost_of(size_t size) const {
    return size <= room_ ? 0 : size > block_ / 4 ? size : block_;
  }
  size_t block() const { return block_; }
  // Every string dropped, and the blocks given back.
  void clear();

 private:
  size_t block_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t current_ = 0;  // the block being filled
  size_t fill_ = 0;
  size_t room_ = 0;
  size_t held_ = 0;
};

// The keys met so far, each once, with a count of its lines and, when
// asked for, a second count that the caller uses as it likes (the lines
// met again on a second read). Keys are compared whole, never by their
// hash alone, so two keys never merge. Each key is one record in the
// arena: its count, size and hash (16 bytes, 24 with the second count)
// and its bytes; the table holds 8 bytes a slot at a load of 3/8 to 3/4
// (10.7 to 21.3 bytes a key): a lookup touches one slot and one record.
class KeyTable {
 public:
  using Ref = uint64_t;  // a key's record, for as long as the table holds it

  // `second_count`: keep the second count of each key. `block`: the
  // arena's block size (ByteArena).
  explicit KeyTable(uint64_t seed, bool second_count = false, size_t block = ByteArena::kBlock);
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  // The record of `key`, added with the count 0 when it is new (`*added`).
  // Throws std::bad_alloc when memory runs out.
  Ref find_or_add(std::string_view key, bool* added) {
    return find_or_add(key, hash_of(key), added);
  }
  // The same with the key's hash_of() known.
  Ref find_or_add(std::string_view key, uint64_t hash, bool* added) {
    const uint32_t place = static_cast<uint32_t>(hash >> 32);
    const uint64_t tag = tag_of(place);
    for (size_t slot = place & mask_;; slot = (slot + 1) & mask_) {
      const uint64_t held = slots_[slot];
      if (held == 0) {
        *added = true;
        return add(key, place, tag, slot);
      }
      if ((held & ~kRefMask) == tag) {
        const Ref ref = (held & kRefMask) - 1;
        if (key_is(ref, key)) {
          *added = false;
          return ref;
        }
      }
    }
  }

  uint64_t hash_of(std::string_view key) const { return key_hash(key, seed_); }
  // Asks the processor for the slot where the key of `hash` begins to be
  // looked for, then (a later call, once the slot came) for the record it
  // holds: a batch of lookups waits for memory once, not once per key.
  void prefetch_slot(uint64_t hash) const {
    __builtin_prefetch(&slots_[static_cast<uint32_t>(hash >> 32) & mask_]);
  }
  void prefetch_record(uint64_t hash) const {
    const uint64_t held = slots_[static_cast<uint32_t>(hash >> 32) & mask_];
    if (held != 0) __builtin_prefetch(arena_.at((held & kRefMask) - 1));
  }

  // The record of `key`, or false when it was never added.
  bool find(std::string_view key, Ref* ref) const { return find(key, hash_of(key), ref); }
  bool find(std::string_view key, uint64_t hash, Ref* ref) const;

  int64_t count(Ref ref) const { return load(arena_.at(ref)); }
  void set_count(Ref ref, int64_t value) { store(arena_.at(ref), value); }
  // One more line of the key: its new count.
  int64_t add_one(Ref ref) {
    char* record = arena_.at(ref);
    const int64_t value = load(record) + 1;
    store(record, value);
    return value;
  }
  // REQUIRES (these three): the table keeps second counts.
  int64_t second(Ref ref) const { return load(arena_.at(ref) + kHeader); }
  void set_second(Ref ref, int64_t value) { store(arena_.at(ref) + kHeader, value); }
  int64_t add_one_second(Ref ref) {
    char* record = arena_.at(ref) + kHeader;
    const int64_t value = load(record) + 1;
    store(record, value);
    return value;
  }
  std::string_view key(Ref ref) const {
    const char* record = arena_.at(ref);
    uint32_t size;
    std::memcpy(&size, record + 8, sizeof size);
    return {record + header_, size};
  }

  // The high half of the key's hash (its place in the table).
  uint32_t place(Ref ref) const {
    uint32_t place;
    std::memcpy(&place, arena_.at(ref) + 12, sizeof place);
    return place;
  }
  // Calls visit(ref) for each key held, in no order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const uint64_t held : slots_)
      if (held != 0) visit((held & kRefMask) - 1);
  }

  size_t size() const { return size_; }
  // The bytes held: records and table.
  size_t bytes_held() const { return arena_.bytes_held() + slots_.size() * sizeof(uint64_t); }
  // The most bytes that adding a key of `size` bytes takes from the system:
  // a block of the arena, and a growth of the table (its slots twice over
  // beside the old ones while they move).
  size_t cost_of_add(size_t size) const {
    return arena_.cost_of(header_ + size) +
           ((size_ + 1) * 4 > slots_.size() * 3 ? 2 * slots_.size() * sizeof(uint64_t) : 0);
  }
  // The most bytes that adding `keys` keys of `key_bytes` bytes in all
  // takes from the system.
  size_t cost_of_adding(size_t keys, size_t key_bytes) const {
    size_t cost = 2 * (keys * header_ + key_bytes + arena_.block());
    for (size_t slots = slots_.size(); (size_ + keys) * 4 > slots * 3; slots *= 2)
      cost += 2 * slots * sizeof(uint64_t);
    return cost;
  }
  uint64_t seed() const { return seed_; }
  // Every key dropped, and the memory given back.
  void clear();

 private:
  // A slot: the low 24 bits of the key's place (the hash's high half) as
  // its tag, then the record's reference + 1 (0: an empty slot) in 40
  // bits. A table of up to 2^24 slots grows from its slots alone: the tag
  // holds every bit of the place it needs.
  static constexpr unsigned kRefBits = 40;
  static constexpr uint64_t kRefMask = (uint64_t{1} << kRefBits) - 1;
  static constexpr uint64_t kTagBits = 24;
  static uint64_t tag_of(uint32_t place) {
    return static_cast<uint64_t>(place & ((1u << kTagBits) - 1)) << kRefBits;
  }
  // count (8), size (4), the hash's high half (4): the slot's place.
  static constexpr size_t kHeader = 16;

  static int64_t load(const char* p) {
    int64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }
  static void store(char* p, int64_t value) { std::memcpy(p, &value, sizeof value); }
  bool key_is(Ref ref, std::string_view key) const {
    const char* record = arena_.at(ref);
    uint32_t size;
    std::memcpy(&size, record + 8, sizeof size);
    return size == key.size() && same_bytes(record + header_, key.data(), key.size());
  }
  Ref add(std::string_view key, uint32_t place, uint64_t tag, size_t slot);
  void grow();

  uint64_t seed_;
  size_t header_;  // kHeader, and 8 more with the second count
  ByteArena arena_;
  std::vector<uint64_t> slots_;  // tag << 40 | (reference + 1); 0: empty
  size_t mask_ = 0;
  size_t size_ = 0;
};

}  // namespace siftone
