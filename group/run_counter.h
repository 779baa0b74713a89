// The run counter every grouping engine shares: where each kept line
// stands in its run of equal keys, the lines that repeat their
// predecessor's key, and whether a line is a candidate; and the previous
// key that a run of sorted lines is compared with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "group/run_rules.h"

namespace siftone {

// Counts the kept lines of runs that follow one another. An engine that
// groups lines whose equal keys are not next to each other (a table of
// keys) keeps a position per key and asks RunRules::candidate itself.
class RunCounter {
 public:
  explicit RunCounter(const RunRules& rules)
      : unique_(rules.unique()), group_size_(rules.group_size) {}

  // The next kept line, `same` when its key equals the previous kept
  // line's: whether it is a candidate (RunRules::candidate), without a
  // branch on the data.
  bool next(bool same) {
    dups_ += same;
    position_ = same ? position_ + 1 : 1;
    return RunRules::candidate(position_, group_size_, unique_);
  }
  // Lines counted elsewhere, among which a new run began: their repeats,
  // and the position of the last of them in its run.
  void add_counted(int64_t dups, int64_t position) {
    dups_ += dups;
    position_ = position;
  }
  // Where the last line stands in its run, from 1 (0 before the first).
  int64_t position() const { return position_; }
  // Lines whose key equals the previous kept line's.
  int64_t dups() const { return dups_; }

 private:
  bool unique_;
  int64_t group_size_;
  int64_t position_ = 0;
  int64_t dups_ = 0;
};

// Where a long key can be read back from: the input file, by the offset of
// its bytes there. A key remembered by its place is not copied.
class KeyRereader {
 public:
  // Reads `size` bytes from `offset` into `into`; false when fewer came.
  virtual bool read(int64_t offset, char* into, size_t size) const = 0;

 protected:
  ~KeyRereader() = default;
};

// The previous kept line's key, in a buffer that only grows and keeps
// kPadded bytes after the key readable; or, for a long key whose bytes
// stand in the input file, its place there, compared piece by piece when a
// key of the same length comes (a key of another length differs at once).
class PreviousKey {
  static uint64_t big_endian(const char* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return __builtin_bswap64(value);
  }

 public:
  // Whether `key` equals the one remembered (never before the first).
  bool same(std::string_view key) const {
    if (reread_ != nullptr) [[unlikely]]
      return key.size() == size_ && same_as_reread(key);
    return has_key_ && key.size() == size_ && same_bytes(key.data(), bytes_.data(), key.size());
  }
  // The same for a key of at most kPadded bytes, kPadded readable after
  // both: no branch on the data.
  bool same_short(const char* key, size_t size) const {
    return has_key_ & (size == size_) & same_padded(key, bytes_.data(), size);
  }
  void remember(std::string_view key) {
    // Room for twice the key, so that keys that grow a little are copied
    // without a new allocation; a long key (a long line's) has just its room.
    if (key.size() + kPadded > bytes_.size())
      bytes_.resize((key.size() > kLongKey ? key.size() : key.size() * 2) + kPadded);
    copy_bytes(bytes_.data(), key.data(), key.size());
    size_ = key.size();
    has_key_ = true;
    reread_ = nullptr;
  }
  // A key of at most kPadded bytes, kPadded readable after it.
  // REQUIRES: the key remembered last was remembered by its bytes.
  void remember_short(const char* key, size_t size) {
    copy_padded(bytes_.data(), key);
    size_ = size;
    has_key_ = true;
  }
  // same() for a key with kPadded bytes readable past its end, the one
  // remembered by its bytes: inline, 16 bytes at a time.
  bool same_padded_key(const char* key, size_t size) const {
    return has_key_ && size == size_ && same_bytes_padded(key, bytes_.data(), size);
  }
  // above() for a key with kPadded bytes readable past its end, the one
  // remembered by its bytes: inline, 16 bytes at a time.
  bool above_padded(const char* key, size_t size) const {
    const char* held = bytes_.data();
    const size_t n = std::min(size, size_);
    const size_t at = first_difference_padded(key, held, n);
    if (at < n)
      return has_key_ &
             (static_cast<unsigned char>(held[at]) > static_cast<unsigned char>(key[at]));
    return has_key_ & (size_ > size);
  }
  // remember() for a key with kPadded bytes readable past its end.
  void remember_padded(const char* key, size_t size) {
    if (size + kPadded > bytes_.size()) [[unlikely]]
      bytes_.resize((size > kLongKey ? size : size * 2) + kPadded);
    copy_bytes_padded(bytes_.data(), key, size);
    size_ = size;
    has_key_ = true;
    reread_ = nullptr;
  }
  // Whether the key remembered sorts above `key` in byte order (a key that
  // is the start of a longer one sorts first): a run of a sorted input
  // came back. False before the first key.
  // A key remembered by its place (longer than kLongKey) is not looked at.
  bool above(std::string_view key) const {
    return has_key_ && reread_ == nullptr && key_above(view(), key);
  }
  // The same for a key of at most kPadded bytes, kPadded readable after
  // both: no branch on the data.
  bool above_short(const char* key, size_t size) const {
    const size_t n = std::min(size, size_);
    // The first n bytes of each as a big-endian number of 128 bits.
    const uint64_t mask_high = n >= 8 ? ~uint64_t{0} : ~(~uint64_t{0} >> (8 * n));
    const uint64_t mask_low = n >= 16  ? ~uint64_t{0}
                              : n <= 8 ? 0
                                       : ~(~uint64_t{0} >> (8 * (n - 8)));
    const uint64_t key_high = big_endian(key) & mask_high, key_low = big_endian(key + 8) & mask_low;
    const char* held = bytes_.data();
    const uint64_t held_high = big_endian(held) & mask_high;
    const uint64_t held_low = big_endian(held + 8) & mask_low;
    const bool below = (key_high < held_high) |
                       ((key_high == held_high) &
                        ((key_low < held_low) | ((key_low == held_low) & (size < size_))));
    return has_key_ & below;
  }
  // Whether `a` sorts above `b` in byte order.
  static bool key_above(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    const int order = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return order > 0 || (order == 0 && a.size() > b.size());
  }
  // Whether the key of `a_size` bytes at `a` sorts above the one of
  // `b_size` at `b`, kPadded bytes readable past both: inline, 16 bytes at
  // a time, for keys of up to 256 bytes.
  static bool key_above_padded(const char* a, size_t a_size, const char* b, size_t b_size) {
    const size_t n = std::min(a_size, b_size);
    if (n > 256) return key_above({a, a_size}, {b, b_size});
    const size_t at = first_difference_padded(a, b, n);
    if (at < n) return static_cast<unsigned char>(a[at]) > static_cast<unsigned char>(b[at]);
    return a_size > b_size;
  }
  // A key of `size` bytes that stand at `offset` of what `reread` reads:
  // remembered by its place. `reread` outlives the key.
  void remember_at(int64_t offset, size_t size, const KeyRereader& reread) {
    offset_ = offset;
    size_ = size;
    has_key_ = true;
    reread_ = &reread;
  }
  void forget() {
    has_key_ = false;
    reread_ = nullptr;
  }
  // REQUIRES: the key was remembered by its bytes.
  std::string_view view() const { return {bytes_.data(), size_}; }
  size_t size() const { return size_; }
  bool has_key() const { return has_key_; }
  bool by_place() const { return reread_ != nullptr; }

  // Keys longer than this are worth remembering by their place.
  static constexpr size_t kLongKey = 1 << 20;

 private:
  bool same_as_reread(std::string_view key) const {
    constexpr size_t kPiece = 64 * 1024;
    std::vector<char> piece(std::min(kPiece, key.size()));
    for (size_t at = 0; at < key.size(); at += piece.size()) {
      const size_t size = std::min(piece.size(), key.size() - at);
      if (!reread_->read(offset_ + static_cast<int64_t>(at), piece.data(), size) ||
          std::memcmp(piece.data(), key.data() + at, size) != 0)
        return false;
    }
    return true;
  }

  std::vector<char> bytes_ = std::vector<char>(2 * kPadded);
  size_t size_ = 0;
  bool has_key_ = false;
  const KeyRereader* reread_ = nullptr;  // set: the key is remembered by its place
  int64_t offset_ = 0;
};

}  // namespace siftone
