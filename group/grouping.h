// The grouping of sorted lines on its fast path: runs of equal keys, and
// which lines of a run are written, for a run without the run switches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/bytes.h"
#include "group/key_cutter.h"
#include "group/key_rule.h"
#include "group/run_counter.h"
#include "group/run_rules.h"

namespace siftone {

// Cuts each kept line's key (KeyCutter) and compares it with the previous
// kept line's; the run counter decides. Holds only the previous key and the
// counts, so memory does not grow with the input. The default key, a
// prefix of the line, is compared without a branch on the data when it is
// short.
class Grouping {
 public:
  // REQUIRES: the rules filter no run by its size (RunFilter does that).
  Grouping(const KeySpec& key, const RunRules& rules)
      : cutter_(key), counter_(rules), prefix_length_(cutter_.prefix_length()) {}

  // Decides the next kept line: true when it is to be written.
  // Inline: it is the per-line path of the passes. A prefix key of padded
  // lines is compared once, for both its sameness and its order.
  bool decide(std::string_view line) {
    if (prefix_length_ != KeyCutter::kNoPrefix) [[likely]] {
      const size_t size = std::min(line.size(), prefix_length_);
      if (by_bytes_padded_) [[likely]] {
        if (size <= kPadded && previous_.size() <= kPadded) return decide_short(line.data(), size);
        if (size <= kLongestPadded) return decide_padded(line.data(), size);
      }
      return decide_key({line.data(), size});
    }
    return decide_cut(line);
  }

  // decide() for lines[i], i from `from` up to `count`, into write[i]; a
  // line that `kept` (when given) does not mark is no kept line: its
  // write[i] is false. The lines stand in one buffer that stays put for the
  // call: the previous key is compared where it stands, and copied once,
  // before the return. Stops before a line longer than `longest`,
  // returning its index (count when all are decided).
  size_t decide_lines(const std::string_view* lines, const bool* kept, size_t from, size_t count,
                      size_t longest, bool* write) {
    size_t i = from;
    if (prefix_length_ == KeyCutter::kNoPrefix || !by_bytes_padded_ || !previous_.has_key()) {
      // A cut key, one remembered by its place, or the first line: the
      // lines one by one, up to the first whose key is held by its bytes.
      for (; i < count; ++i) {
        write[i] = false;
        if (kept != nullptr && !kept[i]) continue;
        if (lines[i].size() > longest) return i;
        write[i] = decide(lines[i]);
        if (prefix_length_ != KeyCutter::kNoPrefix && by_bytes_padded_) {
          ++i;
          break;
        }
      }
      if (prefix_length_ == KeyCutter::kNoPrefix || !by_bytes_padded_) return i;
    }
    // The previous key: the bytes held, then the last new key's where it
    // stands among the lines. Both have kPadded bytes readable after them.
    const char* held = previous_.view().data();
    size_t held_size = previous_.size();
    const char* const held_bytes = held;
    int64_t written = 0, runs_back = 0;
    const size_t prefix = prefix_length_;
    const bool watch_order = watch_order_;
    RunCounter counter = counter_;  // in registers while the loop lasts
    size_t stop = count;
    for (; i < count; ++i) {
      write[i] = false;
      if (kept != nullptr && !kept[i]) continue;
      const std::string_view line = lines[i];
      if (line.size() > longest) [[unlikely]] {
        stop = i;
        break;
      }
      const char* key = line.data();
      const size_t size = std::min(line.size(), prefix);
      bool same;
      if ((size | held_size) <= kPadded) {
        same = (size == held_size) & same_padded(key, held, size);
      } else if (size != held_size) {
        same = false;
      } else {
        same = size <= kLongestPadded ? same_bytes_padded(key, held, size)
                                      : std::memcmp(key, held, size) == 0;
      }
      if (!same) {
        if (watch_order) runs_back += PreviousKey::key_above_padded(held, held_size, key, size);
        held = key;
        held_size = size;
      }
      const bool out = counter.next(same);
      written += out;
      write[i] = out;
    }
    counter_ = counter;
    written_ += written;
    runs_back_ += runs_back;
    if (held != held_bytes) previous_.remember_padded(held, held_size);
    return stop;
  }

  // decide() for a line whose first byte stands at `offset` of what
  // `reread` reads (the input file): a long key that is a prefix of its
  // line (the whole line, or its first columns) is remembered by its place
  // there and compared piece by piece, never copied.
  bool decide_at(std::string_view line, int64_t offset, const KeyRereader& reread) {
    if (prefix_length_ == KeyCutter::kNoPrefix ||
        std::min(line.size(), prefix_length_) <= PreviousKey::kLongKey)
      return decide(line);
    const std::string_view key = line.substr(0, std::min(line.size(), prefix_length_));
    const bool same = previous_.same(key);
    const bool write = counter_.next(same);
    written_ += write;
    if (!same) {
      previous_.remember_at(offset, key.size(), reread);
      by_bytes_padded_ = false;
    }
    return write;
  }

  // The caller promises that kPadded bytes are readable from the start of
  // every line it passes: keys of up to kPadded bytes then take the
  // branch-free path. The line reader's lines are padded so.
  void set_lines_padded() {
    padded_ = true;
    by_bytes_padded_ = !previous_.by_place();
  }

  // Whether the runs that came back are counted (they are by default): a
  // run that does not report them (DOS text) leaves the comparison out.
  void count_runs_back(bool count) { watch_order_ = count; }

  int64_t dups() const { return counter_.dups(); }
  int64_t written() const { return written_; }
  // The runs whose key sorts below the run's before it: the input is not
  // sorted on its key (a line decided by decide_compared is not looked at).
  // 0 when they are not counted.
  int64_t runs_back() const { return runs_back_; }

  // The key of the last line decided (empty before the first).
  // REQUIRES: no decide_at() remembered it by its place.
  std::string_view last_key() const { return previous_.view(); }
  // Where the last line decided stands in its run, from 1.
  int64_t position() const { return counter_.position(); }

  // Decides a kept line whose key the caller compared with the previous
  // kept line's (`same`): the decision decide() makes, and the counts. The
  // key is not remembered: a caller that compares keys itself decides
  // every line this way.
  bool decide_compared(bool same) {
    const bool write = counter_.next(same);
    written_ += write;
    return write;
  }
  // Lines decided elsewhere as decide() would have decided them, among
  // which a new run began: their counts, and the position of the last of
  // them in its run.
  void add_decided(int64_t dups, int64_t written, int64_t position) {
    counter_.add_counted(dups, position);
    written_ += written;
  }

 private:
  // The key of up to kPadded bytes, the previous one too. The key is
  // remembered whether or not it is the same (then its bytes are the ones
  // held already).
  bool decide_short(const char* key, size_t size) {
    const bool same = previous_.same_short(key, size);
    if (!same && watch_order_) runs_back_ += previous_.above_short(key, size);
    const bool write = counter_.next(same);
    written_ += write;
    previous_.remember_short(key, size);
    return write;
  }
  // A key of padded lines, the previous one remembered by its bytes.
  bool decide_padded(const char* key, size_t size) {
    const bool same = previous_.same_padded_key(key, size);
    const bool write = counter_.next(same);
    written_ += write;
    if (!same) {
      if (watch_order_) runs_back_ += previous_.above_padded(key, size);
      previous_.remember_padded(key, size);
    }
    return write;
  }
  [[gnu::noinline]] bool decide_cut(std::string_view line) { return decide_key(cutter_.cut(line)); }
  [[gnu::noinline]] bool decide_key(std::string_view key) {
    const bool same = previous_.same(key);
    const bool write = counter_.next(same);
    written_ += write;
    if (!same) {
      if (watch_order_) runs_back_ += previous_.above(key);
      previous_.remember(key);
      by_bytes_padded_ = padded_;
    }
    return write;
  }

  // Longer keys are compared by the library, a wider step.
  static constexpr size_t kLongestPadded = 256;

  KeyCutter cutter_;
  RunCounter counter_;
  PreviousKey previous_;
  size_t prefix_length_;
  bool padded_ = false;
  // The lines are padded and the previous key is remembered by its bytes.
  bool by_bytes_padded_ = false;
  bool watch_order_ = true;
  int64_t written_ = 0;
  int64_t runs_back_ = 0;
};

}  // namespace siftone
