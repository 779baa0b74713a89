// The grouping of unsorted input: a run is every kept line of one key,
// wherever it stands, and the lines are written in input order.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "group/key_table.h"
#include "group/run_rules.h"

namespace siftone {

// Lines that wait for the end of the input, each with its key's entry, in
// input order, in blocks that never move.
class WaitingLines {
 public:
  // `block`: the size of a block, at most 1 MiB (a longer line has one of
  // its own).
  explicit WaitingLines(size_t block = kBlock) : block_(block < kBlock ? block : kBlock) {}
  void add(KeyTable::Ref key, std::string_view line);
  // The bytes that add() of a line of `size` bytes takes from the system.
  size_t cost_of(size_t size) const {
    const size_t need = sizeof(Header) + size;
    if (!blocks_.empty() && blocks_.back().size - blocks_.back().fill >= need) return 0;
    return need > block_ ? need : block_;
  }
  // The most bytes that adding `lines` lines of `bytes` bytes in all takes.
  size_t cost_of_adding(size_t lines, size_t bytes) const {
    return 2 * (lines * sizeof(Header) + bytes + block_);
  }
  // Calls visit(key, line) for each line in the order added.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const Block& block : blocks_) {
      const char* p = block.bytes.get();
      const char* const end = p + block.fill;
      while (p != end) {
        Header header;
        std::memcpy(&header, p, sizeof header);
        p += sizeof header;
        visit(header.key, std::string_view(p, header.size));
        p += header.size;
      }
    }
  }
  size_t bytes_held() const { return held_; }
  size_t size() const { return lines_; }
  void clear();

 private:
  struct Header {
    KeyTable::Ref key;
    uint64_t size;
  };
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size;
    size_t fill;
  };
  static constexpr size_t kBlock = 1 << 20;
  size_t block_;
  std::vector<Block> blocks_;
  size_t held_ = 0;
  size_t lines_ = 0;
};

// Counts the lines of each key and decides which are written, in one of
// three ways, fixed by the rules and the input:
// - streaming (`take`): each line decided as it comes, by its place among
//   its key's lines;
// - holding (`take_held`, then `finish_held`): the candidates wait with
//   their key until the input ends, then those of the keys whose total
//   qualifies are written; for an input that cannot be read twice;
// - counting, then deciding again on a second read of the same lines
//   (`count`, then `decide_again`): only the keys are held.
// "Dups" are the lines whose key was met before.
class UnsortedGrouping {
 public:
  // `block`: the size of the blocks that hold keys and lines (smaller
  // where what is held must stay under a small limit).
  UnsortedGrouping(const RunRules& rules, uint64_t seed, bool second_read = false,
                   size_t block = ByteArena::kBlock)
      : rules_(rules), keys_(seed, second_read, block), waiting_(block) {}
  UnsortedGrouping(const UnsortedGrouping&) = delete;
  UnsortedGrouping& operator=(const UnsortedGrouping&) = delete;

  // The hashes of a batch of keys into `hashes`, the memory of their
  // lookups asked for ahead: their slots, then their records. The calls
  // below that take a hash are then to be made in the batch's order.
  void look_ahead(const std::string_view* keys, size_t n, uint64_t* hashes) const {
    for (size_t i = 0; i < n; ++i) {
      hashes[i] = keys_.hash_of(keys[i]);
      keys_.prefetch_slot(hashes[i]);
    }
    for (size_t i = 0; i < n; ++i) keys_.prefetch_record(hashes[i]);
  }

  // Streaming: true when the line of `key` is written.
  bool take(std::string_view key) { return take(key, keys_.hash_of(key)); }
  bool take(std::string_view key, uint64_t hash) {
    const int64_t place = count(key, hash);
    const bool write = candidate(place);
    written_ += write;
    return write;
  }

  // Counts a line of `key`; its place among its key's lines (1 for the
  // first).
  int64_t count(std::string_view key) { return count(key, keys_.hash_of(key)); }
  int64_t count(std::string_view key, uint64_t hash) {
    bool added = false;
    last_ = keys_.find_or_add(key, hash, &added);
    const int64_t place = keys_.add_one(last_);
    dups_ += !added;
    return place;
  }

  // Holding: counts the line and keeps it when it is a candidate.
  void take_held(std::string_view key, std::string_view line) {
    take_held(key, keys_.hash_of(key), line);
  }
  void take_held(std::string_view key, uint64_t hash, std::string_view line) {
    if (candidate(count(key, hash))) waiting_.add(last_, line);
  }
  // At the end of the input: calls write(total, line) for each waiting line
  // whose key's total qualifies, in input order.
  template <class Write>
  void finish_held(Write&& write) {
    waiting_.for_each([&](KeyTable::Ref key, std::string_view line) {
      const int64_t total = keys_.count(key);
      if (qualifies(total)) {
        ++written_;
        write(total, line);
      }
    });
    waiting_.clear();
  }

  // The second read: the line's key again. Sets `*total` to the key's
  // total and returns true when the line is written; false also when the
  // key was not met on the first read (`*unknown`: the input changed).
  bool decide_again(std::string_view key, int64_t* total, bool* unknown) {
    return decide_again(key, keys_.hash_of(key), total, unknown);
  }
  bool decide_again(std::string_view key, uint64_t hash, int64_t* total, bool* unknown) {
    KeyTable::Ref ref = 0;
    if (!keys_.find(key, hash, &ref)) {
      *unknown = true;
      return false;
    }
    *total = keys_.count(ref);
    const int64_t place = keys_.add_one_second(ref);
    if (place > *total) {
      *unknown = true;
      return false;
    }
    const bool write = candidate(place) && qualifies(*total);
    written_ += write;
    return write;
  }

  // Every line decided as it comes: no total is needed.
  bool streaming() const { return !rules_.filters_runs(); }
  int64_t dups() const { return dups_; }
  int64_t written() const { return written_; }
  size_t keys() const { return keys_.size(); }
  size_t bytes_held() const { return keys_.bytes_held() + waiting_.bytes_held(); }
  // The most bytes that taking a line of a new key may take from the
  // system: its key's record, and in holding the line.
  size_t cost_of_line(size_t key_size, size_t line_size, bool held) const {
    return keys_.cost_of_add(key_size) + (held ? waiting_.cost_of(line_size) : 0);
  }

  // The most bytes that taking `lines` lines of new keys takes: keys of
  // `key_bytes` bytes in all, and in holding the lines, `line_bytes`.
  size_t cost_of_lines(size_t lines, size_t key_bytes, size_t line_bytes, bool held) const {
    return keys_.cost_of_adding(lines, key_bytes) +
           (held ? waiting_.cost_of_adding(lines, line_bytes) : 0);
  }
  uint64_t seed() const { return keys_.seed(); }

  // For a spill: calls visit(key, count, place) for each key held, in no
  // order (place: the high half of its hash), and visit(key, place, line)
  // for each waiting line in input order; then clear() drops them all.
  template <class Visit>
  void for_each_key(Visit&& visit) const {
    keys_.for_each(
        [&](KeyTable::Ref ref) { visit(keys_.key(ref), keys_.count(ref), keys_.place(ref)); });
  }
  template <class Visit>
  void for_each_waiting(Visit&& visit) const {
    waiting_.for_each([&](KeyTable::Ref ref, std::string_view line) {
      visit(keys_.key(ref), keys_.place(ref), line);
    });
  }
  size_t waiting_lines() const { return waiting_.size(); }
  void clear() {
    keys_.clear();
    waiting_.clear();
  }

 private:
  bool candidate(int64_t place) const { return rules_.candidate(place); }
  bool qualifies(int64_t total) const { return total >= rules_.min_run && total <= rules_.max_run; }

  RunRules rules_;
  KeyTable keys_;
  WaitingLines waiting_;
  KeyTable::Ref last_ = 0;
  int64_t dups_ = 0;
  int64_t written_ = 0;
};

}  // namespace siftone
