// The grouping step: runs of equal line keys, and which lines of a run are
// written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "group/key_cutter.h"
#include "group/key_spec.h"
#include "group/run_rules.h"

namespace siftone {

// Cuts the line key from the column ranges (the default range, columns 1
// to 100, when none was given) and compares it with the previous kept
// line's key. Letter case counts. Holds only the previous key and the
// counts, so memory does not grow with the input.
class Grouping {
 public:
  // REQUIRES: the key comes from column ranges.
  Grouping(const KeySpec& key, const RunRules& rules);

  // Takes the next kept line; true when it is to be written.
  bool take(std::string_view line) {
    if (leading_range_ && padded_) [[likely]] {
      const size_t size = std::min(line.size(), leading_length_);
      if (size <= kPadded && previous_size_ <= kPadded) return take_short(line.data(), size);
    }
    return take_any(line);
  }

  // The caller promises that kPadded bytes are readable from the start of
  // every line it passes: keys of up to kPadded bytes then take the
  // branch-free path. The line reader's lines are padded so.
  void set_lines_padded() { padded_ = true; }

  int64_t dups() const { return dups_; }
  int64_t written() const { return written_; }

  // The key of the last line taken (empty before the first).
  std::string_view last_key() const { return {previous_.data(), previous_size_}; }
  // Where the last line taken stands in its run: 0 for a run's first line.
  int64_t run_position() const { return group_count_; }

  // Takes a kept line whose key the caller compared with the previous kept
  // line's (`same`): the decision take() makes, and the counts. The key is
  // not remembered: a caller that compares keys itself takes every line
  // this way.
  bool take_compared(bool same) {
    dups_ += same;
    group_count_ = same ? group_count_ + 1 : 0;
    const bool write =
        same ? (unique_ ? group_size_ > group_count_ : group_size_ <= group_count_) : unique_;
    written_ += write;
    return write;
  }
  // Lines decided elsewhere as take() would have decided them, among which
  // a new run began: their counts, and the position of the last of them in
  // its run.
  void take_decided(int64_t dups, int64_t written, int64_t run_position) {
    dups_ += dups;
    written_ += written;
    group_count_ = run_position;
  }

 private:
  // The default key of up to kPadded bytes, the previous one too: the same
  // decisions as take_any, made without a branch on the data. The key is
  // remembered whether or not it is the same (then its bytes are the ones
  // held already).
  bool take_short(const char* key, size_t size) {
    const bool same =
        has_previous_ & (size == previous_size_) & same_padded(key, previous_.data(), size);
    dups_ += same;
    group_count_ = same ? group_count_ + 1 : 0;
    const bool write =
        same ? (unique_ ? group_size_ > group_count_ : group_size_ <= group_count_) : unique_;
    written_ += write;
    copy_padded(previous_.data(), key);
    previous_size_ = size;
    has_previous_ = true;
    return write;
  }

  bool take_any(std::string_view line) {
    std::string_view key = leading_range_  ? line.substr(0, std::min(line.size(), leading_length_))
                           : single_range_ ? column_piece(line, range_)
                                           : build_key(line);
    const bool same = has_previous_ && key.size() == previous_size_ &&
                      same_bytes(key.data(), previous_.data(), key.size());
    bool write;
    if (same) {
      ++dups_;
      ++group_count_;
      write = unique_ ? group_size_ > group_count_ : group_size_ <= group_count_;
    } else {
      write = unique_;
      group_count_ = 0;
      remember(key);
    }
    if (write) ++written_;
    return write;
  }

  std::string_view build_key(std::string_view line);
  void remember(std::string_view key) {
    if (key.size() > previous_.size()) previous_.resize(key.size() * 2 + kPadded);
    copy_bytes(previous_.data(), key.data(), key.size());
    previous_size_ = key.size();
    has_previous_ = true;
  }

  bool unique_;
  int64_t group_size_;
  bool single_range_;
  // One range from column 1 (the default key): the key is a prefix.
  bool leading_range_;
  size_t leading_length_ = 0;
  Range range_{1, 100};
  std::vector<Range> ranges_;
  std::vector<char> key_;
  std::vector<char> previous_ = std::vector<char>(2 * kPadded);
  bool padded_ = false;
  size_t previous_size_ = 0;
  bool has_previous_ = false;
  int64_t group_count_ = 0;
  int64_t dups_ = 0;
  int64_t written_ = 0;
};

}  // namespace siftone
