#include "group/key_table.h"

#include <new>

namespace siftone {

namespace {

constexpr uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMul2 = 0xBF58476D1CE4E5B9ull;
constexpr uint64_t kMul3 = 0x94D049BB133111EBull;

uint64_t load64(const char* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

uint64_t mix(uint64_t h, uint64_t word) {
  h ^= word * kMul1;
  h = (h << 27) | (h >> 37);
  return h * kMul3;
}

// The table starts with this many slots.
constexpr size_t kFirstSlots = 1024;

}  // namespace

uint64_t key_hash(std::string_view key, uint64_t seed) {
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = seed ^ (n * kMul2);
  for (; n >= 8; n -= 8, p += 8) h = mix(h, load64(p));
  if (n > 0) {
    uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    h = mix(h, tail);
  }
  // The finish of splitmix64: every bit of the state reaches every bit.
  h ^= h >> 30;
  h *= kMul2;
  h ^= h >> 27;
  h *= kMul3;
  return h ^ (h >> 31);
}

char* ByteArena::keep(std::string_view bytes, size_t extra) {
  const size_t need = bytes.size() + extra;
  if (need > room_) {
    if (need > kBlock / 4) {
      // Kept in a block of its own, which the current one stays beside.
      blocks_.emplace_back(new char[need]);
      held_ += need;
      char* own = blocks_.back().get();
      if (!bytes.empty()) std::memcpy(own, bytes.data(), bytes.size());
      return own;
    }
    blocks_.emplace_back(new char[kBlock]);
    held_ += kBlock;
    fill_ = blocks_.back().get();
    room_ = kBlock;
  }
  char* kept = fill_;
  if (!bytes.empty()) std::memcpy(kept, bytes.data(), bytes.size());
  fill_ += need;
  room_ -= need;
  return kept;
}

void ByteArena::clear() {
  blocks_.clear();
  fill_ = nullptr;
  room_ = 0;
  held_ = 0;
}

KeyTable::KeyTable(uint64_t seed, bool second_count)
    : seed_(seed), second_count_(second_count), slots_(kFirstSlots, 0), mask_(kFirstSlots - 1) {}

bool KeyTable::find(std::string_view key, Index* index) const {
  const uint64_t hash = key_hash(key, seed_);
  const uint32_t tag = static_cast<uint32_t>(hash);
  for (size_t slot = static_cast<size_t>(hash >> 32) & mask_;; slot = (slot + 1) & mask_) {
    const Index held = slots_[slot];
    if (held == 0) return false;
    const Entry& e = entry(held - 1);
    if (e.hash == tag && e.size == key.size() && same_bytes(e.bytes, key.data(), key.size())) {
      *index = held - 1;
      return true;
    }
  }
}

KeyTable::Index KeyTable::add(std::string_view key, uint32_t tag, size_t slot) {
  if (key.size() >= UINT32_MAX || size_ >= UINT32_MAX - 1) throw std::bad_alloc();
  const Index index = static_cast<Index>(size_);
  if ((index & kChunkMask) == 0) {
    entries_.emplace_back(new Entry[kChunk]);
    if (second_count_) seconds_.emplace_back(new int64_t[kChunk]);
  }
  const char* bytes = arena_.keep(key);
  entry(index) = {bytes, static_cast<uint32_t>(key.size()), tag, 0};
  if (second_count_) second_count(index) = 0;
  slots_[slot] = index + 1;
  ++size_;
  if (size_ * 4 > slots_.size() * 3) grow();
  return index;
}

void KeyTable::grow() {
  std::vector<Index> slots(slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (const Index held : slots_) {
    if (held == 0) continue;
    const Entry& e = entry(held - 1);
    // The slot's bits of the hash were not kept: found again from the key.
    size_t slot = static_cast<size_t>(key_hash({e.bytes, e.size}, seed_) >> 32) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = held;
  }
  slots_.swap(slots);
  mask_ = mask;
}

size_t KeyTable::bytes_held() const {
  const size_t per_chunk = sizeof(Entry) + (second_count_ ? sizeof(int64_t) : 0);
  return arena_.bytes_held() + entries_.size() * kChunk * per_chunk + slots_.size() * sizeof(Index);
}

void KeyTable::clear() {
  arena_.clear();
  entries_.clear();
  seconds_.clear();
  slots_.assign(kFirstSlots, 0);
  mask_ = kFirstSlots - 1;
  size_ = 0;
}

}  // namespace siftone
