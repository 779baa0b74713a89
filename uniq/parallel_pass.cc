// uniq's parallel pass: the file cut into units that begin at record
// starts; each worker finds its unit's runs and decides every run that
// begins and ends inside it; the settling thread takes the units in order,
// joins each unit's first run to the run before it, writes the decided
// bytes, and carries the unit's last run on to the next.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/fatal_error.h"
#include "platform/input_file.h"
#include "platform/parallel_support.h"
#include "platform/range_source.h"
#include "text/line_writer.h"
#include "text/unit_cutter.h"
#include "uniq/output_lines.h"
#include "uniq/passes.h"
#include "uniq/unit_runs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace siftone::uniq {

namespace {

constexpr off_t kSmallestInput = 1 << 20;
constexpr int kFewestProcessors = 4;
// Past this many workers the one writer sets the pace.
constexpr int kMostWorkers = 8;
constexpr size_t kUnitSize = 256 * 1024;
constexpr size_t kCutWindow = 4096;
// Looks at a unit not yet ready (or a slot not yet free) this many times
// before the thread sleeps: a wake-up costs more than settling a unit.
constexpr int kSpins = 4000;

void pause() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

class Pass {
 public:
  Pass(const UniqCommand& command, int fd, TextMode mode)
      : command_(command),
        end_(line_end_byte(mode)),
        file_(fd),
        cutter_(file_, mode, kUnitSize, kCutWindow) {
    const int workers = std::max(1, std::min(usable_processors() - 1, kMostWorkers));
    for (int i = 0; i < workers + 2; ++i) slots_.push_back(std::make_unique<Slot>(end_));
    try {
      for (int i = 0; i < workers; ++i)
        threads_.push_back(start_thread_without_signals([this] { work(); }));
    } catch (const std::system_error&) {
    }
  }
  ~Pass() {
    {
      std::lock_guard lock(mutex_);
      stopping_.store(true, std::memory_order_relaxed);
    }
    freed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  // The unit `sequence`, once read and decided; kept until release().
  UnitRuns& wait_for(uint64_t sequence) {
    Slot& slot = slot_of(sequence);
    if (threads_.empty()) {
      take_unit(false);
      return slot.runs;
    }
    for (int i = 0; i < kSpins && slot.ready.load(std::memory_order_acquire) != sequence + 1; ++i)
      pause();
    if (slot.ready.load(std::memory_order_acquire) != sequence + 1) {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return slot.ready.load(std::memory_order_acquire) == sequence + 1; });
    }
    return slot.runs;
  }
  void release(uint64_t sequence) {
    released_.store(sequence + 1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) {
      { std::lock_guard lock(mutex_); }
      freed_.notify_all();
    }
  }

 private:
  struct Slot {
    explicit Slot(char end) : runs(end) {}
    std::atomic<uint64_t> ready{0};  // the sequence + 1 of the unit it holds ready
    UnitRuns runs;
  };
  Slot& slot_of(uint64_t sequence) { return *slots_[sequence % slots_.size()]; }

  void work() {
    while (take_unit(true)) {
    }
  }

  // Claims the next unit, reads and decides it; false when every unit was
  // claimed or the pass stops.
  bool take_unit(bool wait) {
    std::unique_lock cut_lock(cut_mutex_);
    if (cut_all_ || stopping_.load(std::memory_order_relaxed)) return false;
    const uint64_t sequence = next_;
    // The slot is free once the unit a round before it was released.
    auto slot_free = [&] {
      return sequence < slots_.size() ||
             released_.load(std::memory_order_seq_cst) >= sequence + 1 - slots_.size();
    };
    if (wait && !slot_free()) {
      for (int i = 0; i < kSpins && !slot_free(); ++i) pause();
      std::unique_lock lock(mutex_);
      sleepers_.fetch_add(1, std::memory_order_seq_cst);
      freed_.wait(lock, [&] { return stopping_.load(std::memory_order_relaxed) || slot_free(); });
      sleepers_.fetch_sub(1, std::memory_order_relaxed);
      if (stopping_.load(std::memory_order_relaxed)) return false;
    }
    ++next_;
    Slot& slot = slot_of(sequence);
    UnitRuns& runs = slot.runs;
    runs.clear();
    UnitCutter::Unit unit;
    try {
      if (!cutter_.next(&unit)) unit = {0, 0, true};
      cut_all_ = unit.last;
    } catch (...) {
      runs.failure = std::current_exception();
      cut_all_ = true;
    }
    cut_lock.unlock();
    if (!runs.failure) {
      try {
        read_unit(unit, runs);
      } catch (const std::bad_alloc&) {
        runs.failure = std::make_exception_ptr(
            FatalError{siftone::texts::kOutOfStringSpace, location::kFiles, location::kLineMemory});
      } catch (...) {
        runs.failure = std::current_exception();
      }
    }
    runs.last = unit.last || runs.failure;
    {
      std::lock_guard lock(mutex_);
      slot.ready.store(sequence + 1, std::memory_order_release);
    }
    ready_.notify_one();
    return true;
  }

  void read_unit(const UnitCutter::Unit& unit, UnitRuns& runs) {
    const size_t size = static_cast<size_t>(unit.end - unit.begin);
    char* bytes = runs.room(size);
    runs.size = size > 0 ? file_.read_at(unit.begin, bytes, size) : 0;
    decide_unit(command_, runs);
  }

  const UniqCommand& command_;
  char end_;
  PositionalFile file_;
  std::mutex cut_mutex_;  // guards the cutter, next_ and cut_all_; taken before mutex_
  UnitCutter cutter_;
  uint64_t next_ = 0;
  bool cut_all_ = false;
  std::mutex mutex_;  // guards the waits and stopping_
  std::condition_variable ready_;
  std::condition_variable freed_;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> released_{0};  // units before this one are settled
  std::atomic<int> sleepers_{0};
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::thread> threads_;
};

template <TextMode kText>
void settle_units(const UniqCommand& command, int fd, OutputFile& output) {
  OutputLines<kText> out(output);
  Settler<OutputLines<kText>> settler(command, out);
  Pass pass(command, fd, kText);
  for (uint64_t sequence = 0;; ++sequence) {
    UnitRuns& unit = pass.wait_for(sequence);
    if (unit.failure) std::rethrow_exception(unit.failure);
    settler.take(unit);
    const bool last = unit.last;
    pass.release(sequence);
    if (last) break;
  }
  settler.finish();
}

}  // namespace

bool parallel_pass_applies(const InputFile& input) {
  return input.is_regular() && input.size() >= kSmallestInput &&
         usable_processors() >= kFewestProcessors;
}

void parallel_pass(const UniqCommand& command, int input_fd, OutputFile& output) {
  if (command.zero_terminated) {
    settle_units<TextMode::kNul>(command, input_fd, output);
  } else {
    settle_units<TextMode::kLinux>(command, input_fd, output);
  }
}

}  // namespace siftone::uniq
