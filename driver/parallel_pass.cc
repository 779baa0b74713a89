#include "driver/parallel_pass.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/fatal_error.h"
#include "driver/key_reread.h"
#include "driver/ordered_units.h"
#include "driver/output_lines.h"
#include "driver/pass_frame.h"
#include "driver/record_wait.h"
#include "driver/streamed_unit.h"
#include "driver/unit_result.h"
#include "group/grouping.h"
#include "group/key_cutter.h"
#include "group/line_selection.h"
#include "group/record_text.h"
#include "group/run_filter.h"
#include "platform/byte_source.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/parallel_support.h"
#include "platform/range_source.h"
#include "platform/signals.h"
#include "search/line_filter.h"
#include "search/word_finder.h"
#include "setup/file_setup.h"
#include "setup/plan.h"
#include "text/line_reader.h"
#include "text/stream_cutter.h"
#include "text/unit_cutter.h"

namespace siftone {

namespace {

// Beyond this many workers the pass got no faster on a shared machine: the
// reads and the one writer set the pace of lines of some length (names, 57
// bytes on average: 9 workers took 1.07 of the time of 6, 12 took 1.25;
// searching, 6 took 0.78 of the time of 4, 8 no less than 6), the
// workers' own of short ones (short, 6.5 bytes: 12 workers took 0.80 of
// the time of 6, 14 no less than 12). Short: the average line of the
// input's first kSampleSize bytes.
constexpr int kMostWorkers = 6;
constexpr int kMostWorkersOnShortLines = 12;
constexpr size_t kShortLine = 16;
// Lines a worker's search tests at once.
constexpr size_t kSearchBatch = 4096;

// From this many processors on, the parallel pass gained on every input
// measured. On two or three it gained where lines are short and lost where
// they are long, since the one pass's reading and its writing thread keep
// two processors busy already: time of the parallel pass against the one
// pass's (units by the workers, two on two processors, three on three),
// for lines of 6.5, 57, 113, 227, 450, 900 and 1,250 bytes on average, on
// two processors 0.77, 0.89 to 0.99, 1.05 to 1.19, 1.07, 1.05, 1.21 and
// 1.04; on three, for 57 bytes and longer, 0.75, 0.90, 0.85, 0.81 to 0.92,
// 0.78 to 1.00 and 0.84 to 1.11.
constexpr int kProcessorsForAnyLines = 4;
// A stream, whose first lines are not looked at before the pass is
// chosen, from this many processors on (the writer of the stream takes one).
constexpr int kProcessorsForStreams = 4;
constexpr int kFewestProcessors = 2;
// On two or three processors: the longest average line, in the input's
// first kSampleSize bytes, that takes the parallel pass.
constexpr size_t kLongestGainingLine[] = {0, 0, 80, 500};
constexpr size_t kSampleSize = 64 * 1024;
// --threads=N above this is taken as this: each worker holds two units.
constexpr int64_t kMostThreads = 64;

// The units in memory at once share this many bytes, each unit within the
// bounds below: about two for each worker (its reader's and its slot's)
// and two more slots; a stream's cutter holds one more for each slot.
// Larger units mean fewer hand-overs between the threads: against units of
// 256 KiB, on two processors (units of 1 MiB) 0.94 of the time on names
// and 0.96 on short, on fifteen (six workers, 438 KiB) 0.94 and 0.95.
constexpr size_t kUnitsMemory = 6 << 20;
constexpr size_t kSmallestUnit = 256 * 1024;
constexpr size_t kLargestUnit = 1 << 20;

// The shape with its unit size and workers chosen.
ParallelShape chosen_shape(ParallelShape shape, int workers, bool stream) {
  shape.workers = workers;
  const size_t units = (stream ? 3 : 2) * static_cast<size_t>(workers) + (stream ? 4 : 2);
  if (shape.unit_size == 0)
    shape.unit_size = std::clamp(kUnitsMemory / units, kSmallestUnit, kLargestUnit);
  return shape;
}

// The lines of the input's first kSampleSize bytes are no longer than
// `longest` bytes on average. A read that fails says no: the one pass then
// meets the failure itself.
bool short_lines_at_start(int fd, TextMode mode, size_t longest) {
  std::vector<char> sample(kSampleSize);
  size_t size = 0;
  try {
    size = read_at(fd, 0, sample.data(), sample.size());
  } catch (const FatalError&) {
    return false;
  }
  const char end = mode == TextMode::kDos ? '\r' : line_end_byte(mode);
  const auto ends = static_cast<size_t>(std::count(sample.data(), sample.data() + size, end));
  return ends > 0 && size / ends <= longest;
}

// Inputs below this many bytes take the one pass.
constexpr off_t kSmallestInput = 1 << 20;

// Rows of the screen the progress row is kept above the bottom by, beyond
// those the console counts: the rows a stop's prompt left uncounted.
constexpr int kRowsInHand = 8;

void assign(std::vector<char>& to, std::string_view from) { to.assign(from.begin(), from.end()); }

std::string_view as_view(const std::vector<char>& bytes) { return {bytes.data(), bytes.size()}; }

// Without /LINES and the run switches a worker decides its unit's lines.
bool lines_decided_in_units(const RunPlan& plan) {
  return !plan.has_line_ranges() && !needs_run_filter(plan.key, plan.rules);
}

// What a unit of the parallel pass means: a stretch of the input that
// begins at a line start, its lines read, trimmed, searched and, without
// /LINES and the run switches, grouped (OrderedUnits' Work).
class UnitWork {
 public:
  using Claim = UnitCutter::Unit;
  using Result = UnitResult;
  // What a worker keeps from one unit to the next.
  struct Tools {
    explicit Tools(const RunPlan& plan)
        : grouping(plan.key, plan.rules),
          filter(plan.search.expression, plan.search.ignore_case, plan.search.invert) {}
    Grouping grouping;
    search::LineFilter filter;
    std::vector<std::string_view> lines;
    std::vector<char> keep;
  };

  UnitWork(const RunPlan& plan, int fd, const ParallelShape& shape) : UnitWork(plan, fd) {
    // A line far longer than a unit goes to the settling before its end
    // is found: the settling reads it while the cutter looks for its end.
    cutter_.emplace(file_, mode_, shape.unit_size, shape.window, true);
    streamed_size_ = kStreamedUnitFactor * std::max<size_t>(shape.unit_size, 1);
  }
  // The work alone, for units cut elsewhere (read_unit_bytes), none of them
  // left to the settling to read.
  UnitWork(const RunPlan& plan, int fd)
      : plan_(plan),
        fd_(fd),
        file_(fd),
        mode_(plan.text_mode),
        trim_(plan.trims_blanks()),
        decided_in_units_(lines_decided_in_units(plan)),
        filtering_(plan.search.filters()) {}

  // The workers of the pass: the shape's, /THREADS=n's, or as many as the
  // processors and, in a file, the length of its first lines make worth it.
  int workers(const ParallelShape& shape) const {
    const int workers =
        shape.workers > 0 ? shape.workers
        : plan_.threads > 0
            ? static_cast<int>(std::min(plan_.threads, kMostThreads))
            : std::min(usable_processors(), fd_ >= 0 && short_lines_at_start(fd_, mode_, kShortLine)
                                                ? kMostWorkersOnShortLines
                                                : kMostWorkers);
    return std::max(workers, 1);
  }
  bool decided_in_units() const { return decided_in_units_; }

  Result new_result() const { return UnitResult(mode_); }
  Tools new_tools() const { return Tools(plan_); }
  bool cut(Claim& unit) {
    cutter_->next(&unit);
    return unit.last;
  }
  void read(const Claim& unit, UnitResult& result, Tools& tools) {
    try {
      read_unit(unit, result, tools);
    } catch (const std::bad_alloc&) {
      throw FatalError{texts::kOutOfStringSpace, location::kFiles, location::kLineMemory};
    }
  }
  bool ends_input(const UnitResult& result) const { return result.end_mark; }

  // A unit left to the settling (`streamed`): its lines read a block at a
  // time, each given to `take` (driver/streamed_unit.h), its counts left in
  // `unit`. False when a wait stopped the reading (a file never waits).
  template <class Take>
  bool stream(UnitResult& unit, search::LineFilter* filter, const Take& take, InputWait*) {
    const StreamedUnit streamed =
        unit.end < 0
            ? stream_open_unit(fd_, static_cast<off_t>(unit.begin), mode_, trim_,
                               LineReader::kDefaultBlock, filter, take)
            : stream_unit(fd_, static_cast<off_t>(unit.begin), static_cast<off_t>(unit.end), mode_,
                          trim_, LineReader::kDefaultBlock, filter, take);
    unit.records = streamed.records;
    unit.first_line_feed = streamed.first_line_feed;
    unit.end_mark = streamed.end_mark;
    unit.end_mark_at = streamed.end_mark_at;
    return !streamed.stopped;
  }

  // The lines of one unit's `size` bytes, which `source` gives whole in its
  // first read (the end-of-file mark after them in DOS text); `begin`:
  // where they stand in the input.
  template <class Source>
  void read_unit_bytes(Source& source, size_t size, int64_t begin, bool last, UnitResult& result,
                       Tools& tools) {
    // The text mode chosen once for the unit, not at each line.
    switch (mode_) {
      case TextMode::kDos:
        return read_unit_lines<TextMode::kDos>(source, size, begin, last, result, tools);
      case TextMode::kLinux:
        return read_unit_lines<TextMode::kLinux>(source, size, begin, last, result, tools);
      default: return read_unit_lines<TextMode::kNul>(source, size, begin, last, result, tools);
    }
  }

 private:
  // read_unit_bytes() with the unit's text mode (the reader's) fixed.
  template <TextMode kText, class Source>
  void read_unit_lines(Source& source, size_t size, int64_t begin, bool last, UnitResult& result,
                       Tools& tools) {
    Grouping& grouping = tools.grouping;
    std::vector<std::string_view>& lines = tools.lines;
    std::vector<char>& keep = tools.keep;
    constexpr bool dos = kText == TextMode::kDos;
    // The whole unit comes in the reader's first block: its lines stay
    // where they are until the end of the unit (every unit but a Linux
    // tail ends with a line end, and in DOS text the end-of-file mark
    // after it ends the reading at once).
    LineReader reader(source, std::max<size_t>(size + 1, 64), mode_);
    grouping = Grouping(plan_.key, plan_.rules);
    grouping.set_lines_padded();
    // DOS text does not report the runs that came back.
    grouping.count_runs_back(!dos);
    lines.clear();
    std::string_view line;
    int64_t record = 0;
    bool first = true;
    auto take = [&](std::string_view kept, int64_t number) {
      if (!decided_in_units_) {
        result.head.add(kept, number);
        return;
      }
      const int64_t dups = grouping.dups();
      const bool write = grouping.decide(kept);
      const bool same = grouping.dups() != dups;
      if (first) {
        first = false;
        assign(result.first_key, grouping.last_key());
        result.head.add(kept, number);
      } else if (!result.more_runs && same) {
        result.head.add(kept, number);
      } else {
        result.more_runs = true;
        result.body.add_if(kept, write);
        result.body_dups += same;
        result.body_written += write;
      }
    };
    // The search tests the lines a batch at a time: the views it holds
    // stay few, whatever the unit's size.
    auto search_batch = [&] {
      if (lines.empty()) return;
      // Read back through the same type it was written as.
      if (keep.size() < lines.size() * sizeof(bool)) keep.resize(lines.size() * sizeof(bool));
      bool* kept = new (keep.data()) bool[lines.size()];
      tools.filter.keep_lines(lines.data(), lines.size(), kept);
      const int64_t before = record - static_cast<int64_t>(lines.size());
      for (size_t i = 0; i < lines.size(); ++i)
        if (kept[i]) take(lines[i], before + static_cast<int64_t>(i) + 1);
      lines.clear();
    };
    // Where the workers decide and the search asks for one word, the lines
    // the reader holds whole are searched as one stretch before any is
    // cut, and only those that hold the word are cut and tested (as the
    // one pass does); the records are counted by their line ends.
    std::string_view word_text;
    const search::WordFinder* sole_word =
        filtering_ && decided_in_units_ ? tools.filter.sole_word(&word_text) : nullptr;
    if (sole_word != nullptr &&
        word_text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
      sole_word = nullptr;
    for (;;) {
      if (sole_word != nullptr && record > 0) {
        const LineReader::WholeLines whole = reader.whole_lines();
        if (whole.records > 0) {
          search_batch();  // the lines cut before go first
          const char* at = whole.bytes.data();
          const char* const end = at + whole.bytes.size();
          while (at < end) {
            const size_t found =
                sole_word->find(std::string_view(at, static_cast<size_t>(end - at)));
            if (found == search::WordFinder::kNowhere) break;
            std::string_view holder = reader.line_at(whole, at + found, &at);
            if (trim_) holder = without_trailing_blanks(holder);
            // (The record's number is the settling's only where it
            // decides the lines.)
            if (tools.filter.keep(holder)) take(holder, record + 1);
          }
          record += whole.records;
          reader.skip_whole_lines(whole);
          continue;
        }
      }
      if (!reader.next<kText>(&line)) break;
      if (record == 0 && dos) result.first_line_feed = reader.first_line_held_line_feed();
      if (trim_) line = without_trailing_blanks(line);
      ++record;
      if (filtering_) {
        lines.push_back(line);
        if (lines.size() == kSearchBatch) search_batch();
      } else {
        take(line, record);
      }
    }
    if (filtering_) search_batch();
    result.records = record;
    result.last = last;
    result.end_mark = source.held_end_mark();
    if (result.end_mark) result.end_mark_at = begin + reader.end_mark().offset;
    if (decided_in_units_ && result.more_runs) {
      assign(result.last_key, grouping.last_key());
      result.position_in_run = grouping.position();
    }
    result.runs_back = grouping.runs_back();
  }

  void read_unit(const UnitCutter::Unit& unit, UnitResult& result, Tools& tools) {
    result.last = unit.last;
    if (unit.open) {
      // One line far longer than a unit, its end not yet known: the
      // settling's to read, up to that end.
      result.streamed = true;
      result.begin = unit.begin;
      result.end = -1;
      return;
    }
    const size_t size = static_cast<size_t>(unit.end - unit.begin);
    if (size >= streamed_size_) {
      // A line far longer than a unit: held once, by the settling's reader.
      result.streamed = true;
      result.begin = unit.begin;
      result.end = unit.end;
      return;
    }
    RangeSource source(
        file_, unit.begin, unit.end,
        mode_ == TextMode::kDos ? std::optional<char>(kEndOfFileMark) : std::nullopt);
    read_unit_bytes(source, size, unit.begin, unit.last, result, tools);
  }

  const RunPlan& plan_;
  int fd_;
  PositionalFile file_;  // before cutter_, which reads it
  TextMode mode_;
  bool trim_;
  bool decided_in_units_;
  bool filtering_;
  std::optional<UnitCutter> cutter_;  // used in the order units are claimed
  // A unit this long or longer is the settling's to read.
  size_t streamed_size_ = SIZE_MAX;
};

// What a unit of the parallel pass means, for a stream (a pipe, a FIFO):
// the same work, on bytes the cutter read from the stream as they came. A
// line far longer than a unit is lent to the settling, which reads it from
// the stream itself.
class StreamWork {
 public:
  using Claim = StreamCutter::Unit;
  using Result = UnitResult;
  using Tools = UnitWork::Tools;

  // `plan`: its text mode decided.
  StreamWork(const RunPlan& plan, StreamCutter& cutter, int workers)
      : plan_(plan), mode_(plan.text_mode), units_(plan, -1), workers_(workers), cutter_(cutter) {}

  int workers(const ParallelShape&) const { return workers_; }
  bool decided_in_units() const { return units_.decided_in_units(); }
  Result new_result() const { return UnitResult(mode_); }
  Tools new_tools() const { return Tools(plan_); }
  bool cut(Claim& unit) {
    cutter_.next(&unit);
    return unit.last;
  }
  void read(const Claim& unit, UnitResult& result, Tools& tools) {
    if (unit.lent) {
      result.streamed = true;
      result.begin = unit.begin;
      return;
    }
    try {
      UnitBytesSource source(unit.bytes, unit.size, mode_ == TextMode::kDos);
      units_.read_unit_bytes(source, unit.size, unit.begin, unit.last, result, tools);
      result.idle = unit.idle;
      result.more_after_mark = unit.more_after_mark;
    } catch (const std::bad_alloc&) {
      throw FatalError{texts::kOutOfStringSpace, location::kFiles, location::kLineMemory};
    }
  }
  bool ends_input(const UnitResult& result) const { return result.end_mark; }
  void stop_cutting() { cutter_.stop(); }

  // The lent unit read from the stream, waiting through `wait` as the one
  // pass waits; as UnitWork::stream.
  template <class Take>
  bool stream(UnitResult& unit, search::LineFilter* filter, const Take& take, InputWait* wait) {
    StreamCutter::LentLine lent(cutter_, wait);
    const StreamedUnit streamed = stream_source_lines(lent, unit.begin, mode_, plan_.trims_blanks(),
                                                      LineReader::kDefaultBlock, filter, take);
    unit.records = streamed.records;
    unit.first_line_feed = streamed.first_line_feed;
    unit.end_mark = lent.held_end_mark();
    unit.end_mark_at = unit.end_mark ? streamed.end_mark_at : -1;
    unit.more_after_mark = unit.end_mark && lent.more_after_mark();
    return !streamed.stopped;
  }

 private:
  const RunPlan& plan_;
  TextMode mode_;
  UnitWork units_;  // the unit's work, its cutter not used
  int workers_;
  StreamCutter& cutter_;  // used in the order units are claimed
};

}  // namespace

bool progress_allows_units(const RunPlan& plan, const Console& console) {
  if (plan.console.quiet) return true;
  // Redirected, the progress is a line per record. On a terminal it only
  // grows, unless its row is the bottom row, where every refresh scrolls
  // and the last few stay in sight: then too every record counts. The
  // rows written since the screen was cleared (fewer after a stop, so
  // some rows are kept in hand) and the two lines before the progress
  // row must leave rows below it.
  return console.smart() && console.fresh_rows() + 2 + kRowsInHand < console.rows();
}

bool parallel_pass_applies(const RunPlan& plan, const Console& console, const Keyboard&,
                           const OpenFiles& files) {
  if (plan.threads == 1) return false;
  // A pipe or FIFO is cut as it arrives (a terminal or a device is not);
  // a line far longer than a unit is read by the settling from the stream
  // itself, held once, and a text mode not given is decided from the
  // stream's first read, as the one pass decides it. Standard input as a
  // regular file takes the one pass.
  const bool stream = !files.input.is_regular();
  if (stream ? !is_pipe(files.input.fd()) : plan.files.input_is_stdin) return false;
  // The unsorted grouping takes a pass of its own (driver/unsorted_parallel.h)
  // or the one pass.
  if (plan.unsorted) return false;
  // Header lines take the one pass.
  if (plan.header_lines > 0) return false;
  // A small file is read before the threads would have started.
  if (!stream && file_size(files.input.fd()) < kSmallestInput) return false;
  if (!progress_allows_units(plan, console)) return false;
  // Workers asked for are given, whatever the processors.
  if (plan.threads > 1) return true;
  const int processors = usable_processors();
  if (stream) return processors >= kProcessorsForStreams;
  if (processors >= kProcessorsForAnyLines) return true;
  return processors >= kFewestProcessors &&
         short_lines_at_start(files.input.fd(), plan.text_mode, kLongestGainingLine[processors]);
}

namespace {

// The settling: the units in order, their seams decided as the one pass
// decides them, the one writer. A stream's unit may be long in coming:
// meanwhile the console is brought up to date and the keys taken (Esc ends
// the pass), and the lines of a unit cut where the stream waited are
// written out at once.
// `plan`: the frame's, its text mode decided; `make_work` makes the Work.
template <class Work, class MakeWork>
RunEnd settle_units(PassFrame& frame, const RunPlan& plan, const ParallelShape& shape,
                    MakeWork make_work) {
  Console& console = frame.console();
  Keyboard& keyboard = frame.keyboard();
  OpenFiles& files = frame.files();
  const LineSelection selection(plan.line_ranges);
  Grouping grouping(plan.key, plan.rules);
  grouping.set_lines_padded();
  grouping.count_runs_back(plan.text_mode != TextMode::kDos);
  OutputLines sink(files.output);
  std::optional<RunFilter> run_filter;
  if (needs_run_filter(plan.key, plan.rules)) run_filter.emplace(plan.key, plan.rules, sink);
  auto dups = [&] { return run_filter ? run_filter->dups() : grouping.dups(); };
  auto written = [&] { return run_filter ? run_filter->written() : grouping.written(); };
  int64_t records = 0;
  bool first_line_feed = false;
  int64_t end_mark_at = -1;
  bool more_after_mark = false;
  // The key of the last line settled, where the workers decide: a long
  // one, of a unit the settling read itself, by its place in the input.
  PreviousKey last_key;
  int64_t runs_back = 0;  // the runs that came back, found at the seams and in the units
  const FileRereader reread(files.input.fd());
  // For the units the settling reads itself.
  KeyCutter cutter(plan.key);
  std::optional<search::LineFilter> filter;
  if (plan.search.filters())
    filter.emplace(plan.search.expression, plan.search.ignore_case, plan.search.invert);
  // Under /LINES or a run switch: a line that passed the search, with its
  // record's number in the input.
  // `offset`: where the line stands in the file, when the settling read it
  // itself (a long key is then remembered by its place), else -1.
  auto take_undecided = [&](std::string_view line, int64_t record, int64_t offset) {
    if (!selection.selected(record)) return;
    const bool at = offset >= 0 && line.size() > PreviousKey::kLongKey;
    if (run_filter) {
      if (at) {
        run_filter->add_at(line, offset, reread);
      } else {
        run_filter->add(line);
      }
    } else if (at ? grouping.decide_at(line, offset, reread) : grouping.decide(line)) {
      files.output.write_line(line);
    }
  };
  // A stream's read waits as the one pass's.
  RecordWait wait(frame.progress(), console, keyboard, files.output);
  // A unit that holds a line far longer than a unit, read here a block at
  // a time: each line settled as it comes, its counts left in `unit`.
  // False when Esc stopped the reading.
  auto settle_streamed = [&](auto& work, UnitResult& unit, bool decided_in_units) {
    auto take = [&](std::string_view line, int64_t number, int64_t offset) {
      if (!decided_in_units) {
        take_undecided(line, records + number, offset);
        return;
      }
      const std::string_view key = cutter.cut(line);
      const bool same = last_key.same(key);
      if (grouping.decide_compared(same)) files.output.write_line(line);
      if (same) return;
      runs_back += last_key.above(key);
      // A long key that is the line's start stands in the file.
      if (key.size() > PreviousKey::kLongKey && offset >= 0 && key.data() == line.data()) {
        last_key.remember_at(offset, key.size(), reread);
      } else {
        last_key.remember(key);
      }
    };
    return work.stream(unit, filter ? &*filter : nullptr,
                       std::function<void(std::string_view, int64_t, int64_t)>(take), &wait);
  };

  // As in the one pass: written behind only when no count is shown before
  // the end. Where the workers decide the lines, the settling writes their
  // bytes itself (OutputFile::write_lines), and a writing thread would wait
  // for nothing but a wake-up.
  if (plan.console.quiet && !lines_decided_in_units(plan)) files.output.write_behind();
  if (std::optional<RunEnd> stop = frame.guarded([&]() -> std::optional<RunEnd> {
        Work work = make_work();
        const int workers = work.workers(shape);
        OrderedUnits<Work> units(work, workers, usable_processors() > workers + 1);
        bool escape = false;
        auto waiting = [&] {
          frame.progress().flush();
          console.flush();
          if (console.write_error() != 0) [[unlikely]]
            throw console.write_failure();
          for (int i = 0; i < kKeysPerWait; ++i) {
            const Key key = keyboard.poll_now();
            if (key.empty()) break;
            if (key.is_escape()) {
              escape = true;
              return true;
            }
          }
          return signals::received() != 0;
        };
        for (uint64_t sequence = 0;; ++sequence) {
          keyboard.look_soon();
          if (keyboard.poll().is_escape()) return frame.escape();
          if (int signal_number = signals::received()) return frame.signalled(signal_number);
          UnitResult* waited = nullptr;
          if constexpr (std::is_same_v<Work, StreamWork>) {
            waited = units.wait_for(sequence, waiting);
          } else {
            waited = &units.wait_for(sequence);
          }
          if (waited == nullptr) {
            if (escape) return frame.escape();
            return frame.signalled(signals::received());
          }
          UnitResult& unit = *waited;
          if (unit.streamed && !settle_streamed(work, unit, work.decided_in_units()))
            return frame.escape();
          if (records == 0 && unit.records > 0) first_line_feed = unit.first_line_feed;
          if (unit.streamed) {
            // Its lines were settled as they were read.
          } else if (work.decided_in_units()) {
            if (unit.head.size() > 0) {
              const bool same = last_key.same(as_view(unit.first_key));
              runs_back += unit.runs_back;
              if (!same && last_key.above(as_view(unit.first_key))) ++runs_back;
              for (size_t i = 0; i < unit.head.size(); ++i)
                if (grouping.decide_compared(i == 0 ? same : true))
                  files.output.write_line(unit.head.line(i));
              if (unit.more_runs) {
                grouping.add_decided(unit.body_dups, unit.body_written, unit.position_in_run);
                unit.body.write_to(files.output);
                last_key.remember(as_view(unit.last_key));
              } else if (!same) {
                last_key.remember(as_view(unit.first_key));
              }
            }
          } else {
            for (size_t i = 0; i < unit.head.size(); ++i)
              take_undecided(unit.head.line(i), records + unit.head.record(i), -1);
          }
          records += unit.records;
          if (unit.end_mark) {
            end_mark_at = unit.end_mark_at;
            more_after_mark = unit.more_after_mark;
          }
          if (unit.idle) files.output.write_out();
          if (console.write_error() != 0) [[unlikely]]
            throw console.write_failure();
          const bool end = unit.last || unit.end_mark;
          units.release(sequence);
          frame.refresh(records, dups(), written());
          if (end) return std::nullopt;
        }
      }))
    return *stop;
  if (int signal_number = signals::received()) return frame.signalled(signal_number);
  frame.guarded([&] {
    if (run_filter) run_filter->finish();
  });
  RunEnd end = frame.finished({records, dups(), written()}, {end_mark_at, more_after_mark},
                              records == 1 && first_line_feed);
  if (run_filter) end.unclosed_quote_lines = run_filter->unclosed_quotes();
  // As in the one pass: DOS text says nothing.
  if (plan.text_mode != TextMode::kDos)
    end.runs_back = runs_back + (run_filter ? run_filter->runs_back() : grouping.runs_back());
  return end;
}

}  // namespace

RunEnd run_parallel_pass(const RunPlan& plan, Console& console, Keyboard& keyboard,
                         OpenFiles& files, const ParallelShape& asked) {
  PassFrame frame(plan, console, keyboard, files);
  const int fd = files.input.fd();
  const int workers = UnitWork(plan, files.input.is_regular() ? fd : -1).workers(asked);
  const ParallelShape shape = chosen_shape(asked, workers, !files.input.is_regular());
  if (files.input.is_regular())
    return settle_units<UnitWork>(frame, plan, shape, [&] { return UnitWork(plan, fd, shape); });
  const std::unique_ptr<ByteSource> source = source_for_descriptor(fd);
  const size_t unit_size = std::max<size_t>(shape.unit_size, 1);
  StreamCutter cutter(*source, plan.text_mode, unit_size, static_cast<size_t>(workers) + 2,
                      kStreamedUnitFactor * unit_size);
  // With no text mode given, the stream's first read decides it, as the
  // one pass's first block does.
  std::optional<RunPlan> decided;
  if (plan.text_mode == TextMode::kFromData) {
    RecordWait wait(frame.progress(), console, keyboard, files.output);
    const TextMode mode = cutter.decide_text_mode(plan.without_line_end, &wait);
    if (mode == TextMode::kFromData) return frame.escape();
    files.output.set_text_mode(mode);
    decided = with_text_mode(plan, mode);
  }
  const RunPlan& stream_plan = decided ? *decided : plan;
  return settle_units<StreamWork>(frame, stream_plan, shape,
                                  [&] { return StreamWork(stream_plan, cutter, workers); });
}

}  // namespace siftone
