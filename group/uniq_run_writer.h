// uniq's runs written: the lines that the engine's rules pick from each run
// of equal keys (RunCounter counts where each line stands in its run,
// RunRules::candidate and the run-size bounds decide), with uniq's counts
// and the empty lines between groups. The same writer serves the one pass
// (a line at a time) and the parallel pass (whole stretches of a run at
// once), so that both write the same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "group/run_counter.h"
#include "group/run_rules.h"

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
  // The bytes of all its lines but the first, each with its end (REQUIRES:
  // lines > 1).
  std::string_view after_first() const { return bytes.substr(first.size() + 1); }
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
//
// GNU uniq's options are these rules:
//   (none)     each run's first line: kUnique, group size 1;
//   -d, -u     the same, of runs of 2 lines or more (min_run 2), of runs
//              of 1 line (max_run 1);
//   -c         the run's size before that line (count);
//   -D         every line of a run of 2 or more: the whole run, min_run 2,
//              --all-repeated's method as the separator;
//   -D -u      the lines after the first of such a run (kDuplicates, group
//              size 1), each written as the line before it (`line_before`):
//              a run but its last line;
//   --group    every line of every run, its method as the separator (and
//              separator_at_end).
// REQUIRES: rules of that kind: a group size of 1 or the whole run; a run
// that writes more than its first line has no count and no max_run, and a
// min_run of at most 2 (only its first line waits for its size).
//
// Holds the run's first line (and under line_before the last one seen): as
// views when `kViewsStay`, else as copies, so that memory grows with the
// longest line, never with the input.
template <class Out, bool kViewsStay = false>
class UniqRunWriter {
 public:
  UniqRunWriter(const RunRules& rules, bool line_before, Out& out)
      : rules_(rules),
        out_(out),
        counter_(rules),
        shift_(line_before ? 1 : 0),
        first_only_(first_line_only(rules, line_before)),
        at_start_(first_only_ && !rules.filters_runs()),
        lowest_(rules.unique() ? 1 : rules.group_size + 1 - shift_) {}

  // Whether each run writes its first line or nothing, as these rules
  // pick.
  static bool first_line_only(const RunRules& rules, bool line_before) {
    return rules.unique() && rules.group_size == 1 && !line_before;
  }

  bool in_run() const { return in_run_; }
  std::string_view key() const { return first_.view().substr(key_at_, key_size_); }

  // A new run begins with `piece`, whose key is `key` (a part of its first
  // line); the run before it, if any, ends.
  void start(const RunPiece& piece, std::string_view key) {
    if (in_run_) end_run();
    first_.hold(piece.first);
    key_at_ = static_cast<size_t>(key.data() - piece.first.data());
    key_size_ = key.size();
    in_run_ = true;
    run_wrote_ = false;
    counter_.next(false);
    take(piece, 1);
  }
  // The current run goes on with `piece`.
  void extend(const RunPiece& piece) {
    counter_.next(true);
    take(piece, counter_.position());
  }
  // The current run ends here (what follows is another run, or nothing):
  // a run written as its first line alone is decided on its size.
  void end_run() {
    in_run_ = false;
    if (!first_only_ || at_start_) return;  // the lines went out as they came
    const int64_t size = counter_.position();
    if (!rules_.writes_run(size)) return;
    separate();
    if (rules_.count) {
      out_.counted(static_cast<uint64_t>(size), first_.view());
    } else {
      out_.line(first_.view());
    }
  }
  // At the end of the input.
  void finish() {
    if (in_run_) end_run();
    if (rules_.separator_at_end && wrote_a_run_) out_.separator();
  }

  // A line of some run was written (here, or before this part of the
  // input when told so).
  bool wrote_a_run() const { return wrote_a_run_; }
  void runs_written_before(bool written) { wrote_a_run_ = wrote_a_run_ || written; }
  // For a part of the input taken on its own (a unit of the parallel
  // pass): whether a run was written before it cannot be known there, so
  // the empty line that kSeparate puts before its first run written is
  // left out, and said (separator_left_out) for the one who knows.
  void leave_first_separator_out() { leave_out_ = true; }
  bool separator_left_out() const { return separator_left_out_; }

 private:
  // The lines of `piece`, at positions from..to of the run, that are
  // written now: the line at position p is written when position p + shift
  // is a candidate of a run that has reached min_run lines; the lines held
  // (the first, the last seen) go out first when they waited.
  void take(const RunPiece& piece, int64_t from) {
    const int64_t to = from + static_cast<int64_t>(piece.lines) - 1;
    if (piece.lines > 1) counter_.add_counted(static_cast<int64_t>(piece.lines) - 1, to);
    if (first_only_) {
      if (at_start_ && from == 1) {
        separate();
        out_.line(piece.first);
      }
      return;
    }
    if (to >= rules_.min_run && RunRules::candidate(to, rules_.group_size, rules_.unique())) {
      // The first line written now: the next after those written before,
      // or the lowest written when the run waited for its size until now.
      const int64_t begin = from - 1 >= rules_.min_run ? from - shift_ : lowest_;
      const int64_t end = to - shift_;
      if (begin <= end) {
        if (!run_wrote_) separate();
        if (begin < from) out_.line(begin == 1 ? first_.view() : last_.view());
        const std::string_view bytes = shift_ ? piece.before_last() : piece.bytes;
        const bool ended = shift_ ? true : piece.ended;
        out_.lines(begin > from ? bytes.substr(piece.first.size() + 1) : bytes, ended);
      }
    }
    if (shift_) last_.hold(piece.last);
  }

  // The empty line before a run's first line written, as the rules ask.
  void separate() {
    run_wrote_ = true;
    if (rules_.separator == RunRules::Separator::kSeparate && !wrote_a_run_ && leave_out_) {
      separator_left_out_ = true;
    } else if (RunRules::separates(rules_.separator, wrote_a_run_)) {
      out_.separator();
    }
    leave_out_ = false;
    wrote_a_run_ = true;
  }

  const RunRules& rules_;
  Out& out_;
  RunCounter counter_;
  const int64_t shift_;
  // Each run writes its first line or nothing.
  const bool first_only_;
  // And every run writes it: at once.
  const bool at_start_;
  // The lowest position of a line written (where the candidates begin,
  // less the shift).
  const int64_t lowest_;
  bool in_run_ = false;
  bool run_wrote_ = false;
  bool wrote_a_run_ = false;
  bool leave_out_ = false;
  bool separator_left_out_ = false;
  HeldLine<kViewsStay> first_;
  HeldLine<kViewsStay> last_;
  size_t key_at_ = 0;
  size_t key_size_ = 0;
};

}  // namespace siftone
