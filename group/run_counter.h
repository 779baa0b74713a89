// The run counter every grouping engine shares: where each kept line
// stands in its run of equal keys, the lines that repeat their
// predecessor's key, and whether a line is a candidate; and the previous
// key that a run of sorted lines is compared with.
#pragma once

#include <cstdint>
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

// The previous kept line's key, in a buffer that only grows and keeps
// kPadded bytes after the key readable.
class PreviousKey {
 public:
  // Whether `key` equals the one remembered (never before the first).
  bool same(std::string_view key) const {
    return has_key_ && key.size() == size_ && same_bytes(key.data(), bytes_.data(), key.size());
  }
  // The same for a key of at most kPadded bytes, kPadded readable after
  // both: no branch on the data.
  bool same_short(const char* key, size_t size) const {
    return has_key_ & (size == size_) & same_padded(key, bytes_.data(), size);
  }
  void remember(std::string_view key) {
    if (key.size() > bytes_.size()) bytes_.resize(key.size() * 2 + kPadded);
    copy_bytes(bytes_.data(), key.data(), key.size());
    size_ = key.size();
    has_key_ = true;
  }
  // A key of at most kPadded bytes, kPadded readable after it.
  void remember_short(const char* key, size_t size) {
    copy_padded(bytes_.data(), key);
    size_ = size;
    has_key_ = true;
  }
  void forget() { has_key_ = false; }
  std::string_view view() const { return {bytes_.data(), size_}; }
  size_t size() const { return size_; }

 private:
  std::vector<char> bytes_ = std::vector<char>(2 * kPadded);
  size_t size_ = 0;
  bool has_key_ = false;
};

}  // namespace siftone
