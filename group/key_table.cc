/*
 * Hashes keys with a seed, keeps each as a record in an arena, and finds it again by linear
 * probing over slots that pack a tag and a record reference. The hash's high half gives both the
 * starting slot and the tag. A lookup that ends at an empty slot hands that slot to add(), which
 * writes the record, fills the slot and then grows the table if it is too full. Growth moves slots
 * but never records, so a reference holds until clear().
 */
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
  if (n >= 4) {
    // The last 1 to 7 bytes from two reads of 4 that may overlap: every
    // byte is in them, and the length is in the seed's mix.
    uint32_t first, last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 4, sizeof last);
    h = mix(h, (uint64_t{first} << 32) | last);
  } else if (n > 0) {
    const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    // Covers 1 to 3 bytes without a loop: for n = 2 the indexes are 0, 1, 1, and for n = 3 they
    // are 0, 1, 2.
    h = mix(h, (byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1));
  }
  // The finish of splitmix64: every bit of the state reaches every bit.
  h ^= h >> 30;
  h *= kMul2;
  h ^= h >> 27;
  h *= kMul3;
  return h ^ (h >> 31);
}

char* ByteArena::room(size_t size, uint64_t* ref) {
  if (size > room_) {
    // Starting a new block abandons the room left in the current one; this limit keeps that loss
    // below a quarter of a block.
    if (size > block_ / 4) {
      // A block of its own, beside the one being filled.
      blocks_.emplace_back(new char[size]);
      held_ += size;
      *ref = static_cast<uint64_t>(blocks_.size() - 1) << kOffsetBits;
      return blocks_.back().get();
    }
    blocks_.emplace_back(new char[block_]);
    held_ += block_;
    current_ = blocks_.size() - 1;
    fill_ = 0;
    room_ = block_;
  }
  *ref = (static_cast<uint64_t>(current_) << kOffsetBits) | fill_;
  char* kept = blocks_[current_].get() + fill_;
  fill_ += size;
  room_ -= size;
  return kept;
}

void ByteArena::clear() {
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  current_ = fill_ = room_ = held_ = 0;
}

KeyTable::KeyTable(uint64_t seed, bool second_count, size_t block)
    : seed_(seed),
      header_(kHeader + (second_count ? 8 : 0)),
      arena_(block),
      slots_(kFirstSlots, 0),
      mask_(kFirstSlots - 1) {}

bool KeyTable::find(std::string_view key, uint64_t hash, Ref* ref) const {
  const uint64_t tag = tag_of(static_cast<uint32_t>(hash >> 32));
  for (size_t slot = static_cast<uint32_t>(hash >> 32) & mask_;; slot = (slot + 1) & mask_) {
    const uint64_t held = slots_[slot];
    // Slots are emptied only by clear(), so the first empty one proves the key absent.
    if (held == 0) return false;
    if ((held & ~kRefMask) == tag && key_is((held & kRefMask) - 1, key)) {
      *ref = (held & kRefMask) - 1;
      return true;
    }
  }
}

KeyTable::Ref KeyTable::add(std::string_view key, uint32_t place, uint64_t tag, size_t slot) {
  if (key.size() > UINT32_MAX) throw std::bad_alloc();
  Ref ref = 0;
  char* record = arena_.room(header_ + key.size(), &ref);
  // The slot stores ref + 1 in 40 bits, so a larger reference would spill into the tag.
  if (ref >= kRefMask) throw std::bad_alloc();
  const uint32_t size = static_cast<uint32_t>(key.size());
  store(record, 0);
  std::memcpy(record + 8, &size, sizeof size);
  std::memcpy(record + 12, &place, sizeof place);
  if (header_ > kHeader) store(record + kHeader, 0);
  if (!key.empty()) std::memcpy(record + header_, key.data(), key.size());
  slots_[slot] = tag | (ref + 1);
  ++size_;
  // At least a quarter of the slots stay empty, which ends every probe. With 1024 slots, the 769th
  // key doubles the table.
  if (size_ * 4 > slots_.size() * 3) grow();
  return ref;
}

void KeyTable::grow() {
  if (slots_.size() >= (size_t{1} << 32)) throw std::bad_alloc();
  std::vector<uint64_t> slots(slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (const uint64_t held : slots_) {
    if (held == 0) continue;
    uint32_t place = static_cast<uint32_t>(held >> kRefBits);
    // From 2^25 slots on, the mask needs more than the tag's 24 bits, so the full place is read
    // from the record.
    if (mask >= (size_t{1} << kTagBits))
      std::memcpy(&place, arena_.at((held & kRefMask) - 1) + 12, sizeof place);
    size_t slot = place & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    // The keys are already distinct, so the first empty slot will do and no key is compared.
    slots[slot] = held;
  }
  slots_.swap(slots);
  mask_ = mask;
}

void KeyTable::clear() {
  arena_.clear();
  std::vector<uint64_t>(kFirstSlots, 0).swap(slots_);
  mask_ = kFirstSlots - 1;
  size_ = 0;
}

}  // namespace siftone
