#include "driver/parallel_pass.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/fatal_error.h"
#include "driver/key_reread.h"
#include "driver/output_lines.h"
#include "driver/pass_ending.h"
#include "driver/progress.h"
#include "driver/streamed_unit.h"
#include "driver/texts.h"
#include "driver/unit_result.h"
#include "group/grouping.h"
#include "group/key_cutter.h"
#include "group/line_selection.h"
#include "group/record_text.h"
#include "group/run_filter.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_failure.h"
#include "platform/keyboard.h"
#include "platform/parallel_support.h"
#include "platform/range_source.h"
#include "platform/signals.h"
#include "search/line_filter.h"
#include "setup/file_setup.h"
#include "setup/plan.h"
#include "setup/texts.h"
#include "text/line_reader.h"
#include "text/unit_cutter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace siftone {

namespace {

// Beyond this many workers the pass got no faster on a shared machine: the
// one writer sets the pace of long lines, the workers' own of short ones. A
// worker that searches holds a view of each line of its unit as well: fewer
// of them keep the memory within bounds, and the search needs no more.
constexpr int kMostWorkers = 6;
constexpr int kMostSearchingWorkers = 4;

// With processors to spare: looks at a unit not yet ready before the
// settling waits for it, about 50 microseconds.
constexpr int kSpins = 1000;
// And at the next slot, still held, before a worker waits for it: about
// 200 microseconds.
constexpr int kSlotSpins = 4000;

void pause() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

// --threads=N above this is taken as this: each worker holds two units.
constexpr int64_t kMostThreads = 64;

void assign(std::vector<char>& to, std::string_view from) { to.assign(from.begin(), from.end()); }

std::string_view as_view(const std::vector<char>& bytes) { return {bytes.data(), bytes.size()}; }

// Without /LINES and the run switches a worker decides its unit's lines.
bool lines_decided_in_units(const RunPlan& plan) {
  return !plan.has_line_ranges() && !needs_run_filter(plan.key, plan.rules);
}

class Pass {
 public:
  Pass(const RunPlan& plan, int fd, const ParallelShape& shape)
      : plan_(plan),
        fd_(fd),
        mode_(plan.text_mode),
        decided_in_units_(lines_decided_in_units(plan)),
        filtering_(!plan.search.expression.items().empty()),
        cutter_(fd, mode_, shape.unit_size, shape.window),
        streamed_size_(kStreamedUnitFactor * std::max<size_t>(shape.unit_size, 1)) {
    int workers = shape.workers > 0  ? shape.workers
                  : plan.threads > 0 ? static_cast<int>(std::min(plan.threads, kMostThreads))
                                     : std::min(usable_processors(),
                                                filtering_ ? kMostSearchingWorkers : kMostWorkers);
    workers = std::max(workers, 1);
    if (usable_processors() > workers + 1) {
      spins_ = kSpins;
      slot_spins_ = kSlotSpins;
    }
    const size_t slots = static_cast<size_t>(workers) + 2;
    for (size_t i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>(mode_));
    // Threads that cannot be started are done without: with none, the
    // settling thread reads each unit itself.
    try {
      for (int i = 0; i < workers; ++i)
        threads_.push_back(start_thread_without_signals([this] { work(); }));
    } catch (const std::system_error&) {
    }
  }
  ~Pass() { stop(); }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  // The unit `sequence` once its worker is done with it; kept until
  // release().
  UnitResult& wait_for(uint64_t sequence) {
    Slot& slot = *slots_[sequence % slots_.size()];
    if (threads_.empty()) {
      work_on_one();
      return slot.result;
    }
    // A wait that blocks costs a wake-up, which on a virtual machine takes
    // longer than the unit's settling: with processors to spare, the
    // settling looks again for a while first.
    for (int i = 0; i < spins_ && slot.ready.load(std::memory_order_acquire) != sequence + 1; ++i)
      pause();
    if (slot.ready.load(std::memory_order_acquire) != sequence + 1) {
      std::unique_lock lock(mutex_);
      awaited_ = sequence;
      settled_.wait(lock,
                    [&] { return slot.ready.load(std::memory_order_acquire) == sequence + 1; });
      awaited_ = kNoneAwaited;
    }
    return slot.result;
  }
  void release(uint64_t sequence) {
    Slot& slot = *slots_[sequence % slots_.size()];
    slot.free.store(true, std::memory_order_seq_cst);
    // A worker that waits for a slot says so before it looks at the slot
    // for the last time: a wake-up is paid only for one asleep. Units are
    // claimed in order: only one worker can take the freed slot.
    if (slot_sleepers_.load(std::memory_order_seq_cst) > 0) {
      { std::lock_guard lock(mutex_); }
      freed_.notify_one();
    }
  }
  bool decided_in_units() const { return decided_in_units_; }

 private:
  struct Slot {
    explicit Slot(TextMode mode) : result(mode) {}
    std::atomic<bool> free{true};  // neither being read nor waiting to be settled
    uint64_t sequence = 0;
    std::atomic<uint64_t> ready{0};  // the sequence + 1 of the unit it holds ready
    UnitResult result;
  };

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    freed_.notify_all();
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
    threads_.clear();
  }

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

  void work() {
    Tools tools(plan_);
    while (take_unit(tools, true)) {
    }
  }
  void work_on_one() {
    if (!inline_tools_) inline_tools_ = std::make_unique<Tools>(plan_);
    take_unit(*inline_tools_, false);
  }

  // Claims the next unit, reads it into its slot and marks it ready; false
  // when the pass stops or every unit was claimed. `wait`: for a free slot.
  bool take_unit(Tools& tools, bool wait) {
    Slot* slot;
    UnitCutter::Unit unit;
    // Units are cut in the order they are claimed; the settling never
    // waits for the cutting lock.
    std::unique_lock cut_lock(cut_mutex_);
    {
      // next_ changes only under cut_mutex_, which this worker holds.
      Slot& next = *slots_[next_ % slots_.size()];
      // Waking up costs more than the settling of a unit: look again for
      // a while first.
      if (wait)
        for (int i = 0; i < slot_spins_ && !next.free.load(std::memory_order_acquire); ++i) pause();
      std::unique_lock lock(mutex_);
      if (wait && !next.free.load(std::memory_order_seq_cst)) {
        slot_sleepers_.fetch_add(1, std::memory_order_seq_cst);
        freed_.wait(lock, [&] {
          return stopping_ || cut_all_ || next.free.load(std::memory_order_seq_cst);
        });
        slot_sleepers_.fetch_sub(1, std::memory_order_relaxed);
      }
      if (stopping_ || cut_all_) return false;
      slot = &next;
      slot->sequence = next_++;
      slot->free.store(false, std::memory_order_relaxed);
    }
    slot->result.clear();
    try {
      cutter_.next(&unit);
      if (unit.last) {
        std::lock_guard lock(mutex_);
        cut_all_ = true;
      }
    } catch (...) {
      slot->result.failure = std::current_exception();
      std::lock_guard lock(mutex_);
      cut_all_ = true;
    }
    cut_lock.unlock();
    if (!slot->result.failure) {
      try {
        read_unit(unit, slot->result, tools);
      } catch (const std::bad_alloc&) {
        slot->result.failure = std::make_exception_ptr(
            FatalError{texts::kOutOfStringSpace, location::kFiles, location::kLineMemory});
      } catch (...) {
        slot->result.failure = std::current_exception();
      }
    }
    bool awaited;
    {
      std::lock_guard lock(mutex_);
      if (slot->result.end_mark || slot->result.failure) cut_all_ = true;
      slot->ready.store(slot->sequence + 1, std::memory_order_release);
      awaited = awaited_ == slot->sequence;
    }
    if (awaited) settled_.notify_one();
    return true;
  }

  void read_unit(const UnitCutter::Unit& unit, UnitResult& result, Tools& tools) {
    result.last = unit.last;
    if (static_cast<size_t>(unit.end - unit.begin) >= streamed_size_) {
      // A line far longer than a unit: held once, by the settling's reader.
      result.streamed = true;
      result.begin = unit.begin;
      result.end = unit.end;
      return;
    }
    Grouping& grouping = tools.grouping;
    std::vector<std::string_view>& lines = tools.lines;
    std::vector<char>& keep = tools.keep;
    const bool dos = mode_ == TextMode::kDos;
    RangeSource source(fd_, unit.begin, unit.end, dos);
    // The whole unit comes in the reader's first block: its lines stay
    // where they are until the end of the unit (every unit but a Linux
    // tail ends with a line end, and in DOS text the end-of-file mark
    // after it ends the reading at once).
    const size_t size = static_cast<size_t>(unit.end - unit.begin);
    LineReader reader(source, std::max<size_t>(size + 1, 64), mode_);
    grouping = Grouping(plan_.key, plan_.rules);
    grouping.set_lines_padded();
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
    while (reader.next(&line)) {
      if (record == 0 && dos) result.first_line_feed = reader.first_line_held_line_feed();
      line = without_trailing_blanks(line);
      ++record;
      if (filtering_) {
        lines.push_back(line);
      } else {
        take(line, record);
      }
    }
    if (filtering_ && !lines.empty()) {
      // Read back through the same type it was written as.
      if (keep.size() < lines.size() * sizeof(bool)) keep.resize(lines.size() * sizeof(bool));
      bool* kept = new (keep.data()) bool[lines.size()];
      tools.filter.keep_lines(lines.data(), lines.size(), kept);
      for (size_t i = 0; i < lines.size(); ++i)
        if (kept[i]) take(lines[i], static_cast<int64_t>(i) + 1);  // every line is in `lines`
    }
    result.records = record;
    result.last = unit.last;
    result.end_mark = source.held_end_mark();
    if (result.end_mark)
      result.end_mark_at = static_cast<int64_t>(unit.begin) + reader.end_mark().offset;
    if (decided_in_units_ && result.more_runs) {
      assign(result.last_key, grouping.last_key());
      result.position_in_run = grouping.position();
    }
  }

  const RunPlan& plan_;
  int fd_;
  TextMode mode_;
  bool decided_in_units_;
  bool filtering_;

  std::mutex cut_mutex_;             // guards the cutter; taken before mutex_
  std::mutex mutex_;                 // guards the waits, awaited_, cut_all_, stopping_
  std::condition_variable freed_;    // a slot was freed, or the pass stops
  std::condition_variable settled_;  // a unit is ready
  std::vector<std::unique_ptr<Slot>> slots_;
  UnitCutter cutter_;
  size_t streamed_size_;  // a unit this long or longer is the settling's to read
  int spins_ = 0;
  int slot_spins_ = 0;
  uint64_t next_ = 0;  // guarded by cut_mutex_
  static constexpr uint64_t kNoneAwaited = UINT64_MAX;
  uint64_t awaited_ = kNoneAwaited;    // the unit the settling waits for
  std::atomic<int> slot_sleepers_{0};  // workers asleep until a slot is freed
  bool cut_all_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::unique_ptr<Tools> inline_tools_;  // with no worker thread
};

}  // namespace

RunEnd run_parallel_pass(const RunPlan& plan, Console& console, Keyboard& keyboard,
                         OpenFiles& files, const ParallelShape& shape) {
  show_pass_start(plan, console);
  Progress progress(console);
  progress.start();
  console.flush();

  const bool quiet = plan.console.quiet;
  const LineSelection selection(plan.line_ranges);
  Grouping grouping(plan.key, plan.rules);
  grouping.set_lines_padded();
  OutputLines sink(files.output);
  std::optional<RunFilter> run_filter;
  if (needs_run_filter(plan.key, plan.rules)) run_filter.emplace(plan.key, plan.rules, sink);
  auto dups = [&] { return run_filter ? run_filter->dups() : grouping.dups(); };
  auto written = [&] { return run_filter ? run_filter->written() : grouping.written(); };
  int64_t records = 0;
  bool first_line_feed = false;
  int64_t end_mark_at = -1;
  // The key of the last line settled, where the workers decide: a long
  // one, of a unit the settling read itself, by its place in the input.
  PreviousKey last_key;
  const FileRereader reread(files.input.fd());
  // For the units the settling reads itself.
  KeyCutter cutter(plan.key);
  std::optional<search::LineFilter> filter;
  if (!plan.search.expression.items().empty())
    filter.emplace(plan.search.expression, plan.search.ignore_case, plan.search.invert);
  // Under /LINES or a run switch: a line that passed the search, with its
  // record's number in the input.
  auto take_undecided = [&](std::string_view line, int64_t record) {
    if (!selection.selected(record)) return;
    if (run_filter) {
      run_filter->add(line);
    } else if (grouping.decide(line)) {
      files.output.write_line(line);
    }
  };
  // A unit that holds a line far longer than a unit, read here a block at
  // a time: each line settled as it comes, its counts left in `unit`.
  auto settle_streamed = [&](UnitResult& unit, bool decided_in_units) {
    auto take = [&](std::string_view line, int64_t number, int64_t offset) {
      if (!decided_in_units) {
        take_undecided(line, records + number);
        return;
      }
      const std::string_view key = cutter.cut(line);
      const bool same = last_key.same(key);
      if (grouping.decide_compared(same)) files.output.write_line(line);
      if (same) return;
      // A long key that is the line's start stands in the file.
      if (key.size() > PreviousKey::kLongKey && offset >= 0 && key.data() == line.data()) {
        last_key.remember_at(offset, key.size(), reread);
      } else {
        last_key.remember(key);
      }
    };
    const StreamedUnit streamed =
        stream_unit(files.input.fd(), static_cast<off_t>(unit.begin), static_cast<off_t>(unit.end),
                    plan.text_mode, LineReader::kDefaultBlock, filter ? &*filter : nullptr, take);
    unit.records = streamed.records;
    unit.first_line_feed = streamed.first_line_feed;
    unit.end_mark = streamed.end_mark;
    unit.end_mark_at = streamed.end_mark_at;
  };

  const ProgressOnUnwind progress_on_unwind(progress);
  auto escape_pressed = [&] { return escape_ending(console, files, progress); };
  auto signalled = [&](int signal_number) { return signal_ending(files, progress, signal_number); };

  // As in the one pass: written behind only when no count is shown before
  // the end. Where the workers decide the lines, the settling writes their
  // bytes itself (OutputFile::write_lines), and a writing thread would wait
  // for nothing but a wake-up.
  if (quiet && !lines_decided_in_units(plan)) files.output.write_behind();
  try {
    Pass pass(plan, files.input.fd(), shape);
    for (uint64_t sequence = 0;; ++sequence) {
      keyboard.look_soon();
      if (keyboard.poll().is_escape()) return escape_pressed();
      if (int signal_number = signals::received()) return signalled(signal_number);
      UnitResult& unit = pass.wait_for(sequence);
      if (unit.failure) std::rethrow_exception(unit.failure);
      if (unit.streamed) settle_streamed(unit, pass.decided_in_units());
      if (records == 0 && unit.records > 0) first_line_feed = unit.first_line_feed;
      if (unit.streamed) {
        // Its lines were settled as they were read.
      } else if (pass.decided_in_units()) {
        if (unit.head.size() > 0) {
          const bool same = last_key.same(as_view(unit.first_key));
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
          take_undecided(unit.head.line(i), records + unit.head.record(i));
      }
      records += unit.records;
      if (unit.end_mark) end_mark_at = unit.end_mark_at;
      if (console.write_error() != 0) [[unlikely]]
        throw console.write_failure();
      const bool end = unit.last || unit.end_mark;
      pass.release(sequence);
      if (!quiet) progress.refresh(records, dups(), written());
      if (end) break;
    }
  } catch (...) {
    files.output.settle();
    throw;
  }
  if (int signal_number = signals::received()) return signalled(signal_number);
  try {
    if (run_filter) run_filter->finish();
  } catch (...) {
    files.output.settle();
    throw;
  }
  RunEnd end = finished_ending(console, files, progress, {records, dups(), written()},
                               {end_mark_at, false}, records == 1 && first_line_feed);
  if (run_filter) end.unclosed_quote_lines = run_filter->unclosed_quotes();
  return end;
}

}  // namespace siftone
