// uniq's runs: which lines of each run of equal keys are written, with
// the counts and the empty lines between groups, decided as GNU uniq
// decides them. The same rules serve the one pass (a line at a time) and
// the parallel pass (whole stretches of a run at once), so that both write
// the same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "group/run_filter.h"
#include "group/uniq_rules.h"

namespace siftone {

// Lines of one run that stand together in the input: the first and the
// last of them, how many, and all their bytes with their record ends
// (`ended`: the last one has its end; only the input's last line may lack
// it).
struct RunPiece {
  std::string_view first;
  std::string_view last;
  uint64_t lines = 1;
  std::string_view bytes;
  bool ended = false;

  static RunPiece line(std::string_view text) { return {text, text, 1, text, false}; }
  // The piece without its first line (REQUIRES: lines > 1).
  RunPiece after_first() const {
    return {{}, last, lines - 1, bytes.substr(first.size() + 1), ended};
  }
  // The bytes of all its lines but the last, each with its end.
  std::string_view before_last() const {
    return bytes.substr(0, bytes.size() - last.size() - (ended ? 1 : 0));
  }
};

// A line the run writer keeps: a view, where the caller's lines stay put
// while the writer lives (a unit held whole), or a copy in a buffer that
// only grows.
template <bool kViewsStay>
class HeldLine;

template <>
class HeldLine<true> {
 public:
  void hold(std::string_view line) { line_ = line; }
  std::string_view view() const { return line_; }

 private:
  std::string_view line_;
};

template <>
class HeldLine<false> {
 public:
  void hold(std::string_view line) {
    if (line.size() > bytes_.size()) bytes_.resize(line.size() * 2 + 16);
    if (!line.empty()) std::memcpy(bytes_.data(), line.data(), line.size());
    size_ = line.size();
  }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::vector<char> bytes_;
  size_t size_ = 0;
};

// The runs, told by the caller where each begins (start) and where it goes
// on (extend), written to `Out`, which has
//   line(text)            a line and its record end,
//   counted(n, text)      the count, the line and its end,
//   lines(bytes, ended)   lines with their ends (and one after the last
//                         when not `ended`),
//   separator()           an empty line (a lone NUL under -z).
// Holds the run's first line (and under -D -u its last): as views when
// `kViewsStay`, else as copies, so that memory grows with the longest
// line, never with the input.
template <class Out, bool kViewsStay = false>
class UniqRunWriter {
 public:
  UniqRunWriter(const UniqRules& rules, Out& out)
      : rules_(rules),
        out_(out),
        writes_at_start_(!rules.group && !rules.later_repeated && !rules.count && rules.unique &&
                         rules.first_repeated) {}

  bool in_run() const { return in_run_; }
  std::string_view key() const { return first_.view().substr(key_at_, key_size_); }

  // A new run begins with `piece`, whose key is `key` (a part of its first
  // line); the run before it, if any, ends.
  void start(const RunPiece& piece, std::string_view key) {
    if (in_run_) end_run();
    first_.hold(piece.first);
    key_at_ = static_cast<size_t>(key.data() - piece.first.data());
    key_size_ = key.size();
    begin(piece);
  }
  // The current run goes on with `piece`.
  void extend(const RunPiece& piece) {
    if (rules_.group) {
      out_.lines(piece.bytes, piece.ended);
    } else if (rules_.later_repeated) {
      all_repeated(piece);
    }
    lines_ += piece.lines;
  }
  // The current run ends here (what follows is another run, or nothing).
  void end_run() {
    in_run_ = false;
    if (rules_.group || writes_at_start_) return;
    if (rules_.later_repeated) return;  // its lines went out as they came
    if (!rules_.writes_first_line(lines_)) return;
    if (rules_.count) {
      out_.counted(lines_, first_.view());
    } else {
      out_.line(first_.view());
    }
  }
  // At the end of the input.
  void finish() {
    if (in_run_) end_run();
    if (rules_.group && runs_begun_ &&
        (rules_.group_method == UniqGroupMethod::kAppend ||
         rules_.group_method == UniqGroupMethod::kBoth))
      out_.separator();
  }

  // For a part of the input taken on its own (a unit of the parallel
  // pass), which runs stand before: under --group the first run here is
  // no longer the input's first.
  void runs_before() { runs_begun_ = true; }
  // --all-repeated=separate: a group was written before (here, or before
  // this part); one here is written after an empty line.
  bool group_written() const { return group_written_; }
  void groups_written_before(bool written) { group_written_ = group_written_ || written; }
  // Taken on its own, this part's first group left its empty line out:
  // whether one was written before could not be known here.
  bool separator_left_out() const { return separator_left_out_; }
  void leave_first_separator_out() { leave_out_ = true; }

 private:
  void begin(const RunPiece& piece) {
    in_run_ = true;
    lines_ = 1;
    if (rules_.group) {
      if (runs_begun_ || rules_.group_method == UniqGroupMethod::kPrepend ||
          rules_.group_method == UniqGroupMethod::kBoth)
        out_.separator();
      runs_begun_ = true;
      out_.lines(piece.bytes, piece.ended);
      lines_ = piece.lines;
      return;
    }
    runs_begun_ = true;
    if (writes_at_start_) out_.line(piece.first);
    if (piece.lines > 1) extend(piece.after_first());
  }

  // -D and --all-repeated: every line of a run of two or more but its
  // last, which is written only when -u was not given; the empty line
  // before a group as the method asks.
  void all_repeated(const RunPiece& piece) {
    if (lines_ == 1) {
      const UniqDelimit delimit = rules_.delimit;
      if (delimit == UniqDelimit::kSeparate && !group_written_ && leave_out_) {
        separator_left_out_ = true;
      } else if (delimit == UniqDelimit::kPrepend ||
                 (delimit == UniqDelimit::kSeparate && group_written_)) {
        out_.separator();
      }
      leave_out_ = false;
      group_written_ = true;
      out_.line(first_.view());
    }
    if (rules_.first_repeated) {
      out_.lines(piece.bytes, piece.ended);
      return;
    }
    if (lines_ > 1) out_.line(last_.view());
    out_.lines(piece.before_last(), true);
    last_.hold(piece.last);
  }

  const UniqRules& rules_;
  Out& out_;
  const bool writes_at_start_;
  bool in_run_ = false;
  bool runs_begun_ = false;
  bool group_written_ = false;
  bool leave_out_ = false;
  bool separator_left_out_ = false;
  uint64_t lines_ = 0;
  HeldLine<kViewsStay> first_;
  HeldLine<kViewsStay> last_;
  size_t key_at_ = 0;
  size_t key_size_ = 0;
};

}  // namespace siftone
