// The ordered scheduler of units: workers claim units one after another,
// each into a slot of its own, do a unit's work beside each other, and the
// one settling thread takes the units back in the order they were claimed.
// What a unit is and what its work does is the caller's (Work below).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/parallel_support.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace siftone {

// What a unit means, for OrderedUnits<Work>:
//   typename Work::Claim   a unit's bounds, as cut;
//   typename Work::Result  what a unit's work leaves for the settling; a
//                          slot's result is reused from unit to unit;
//   typename Work::Tools   what a worker keeps from one unit to the next;
//   Result new_result(), Tools new_tools();
//   bool cut(Claim&)       the next unit, called in the order units are
//                          claimed, one at a time; true when it is the last;
//   void read(const Claim&, Result&, Tools&)   the unit's work, beside the
//                          other workers' (the result cleared before);
//   bool ends_input(const Result&)  nothing after this unit is to be cut;
//   optionally void stop_cutting()  from the settling thread: a cut() that
//                          waits (a stream) ends soon, before the workers
//                          are joined.
// A throw from cut() or read() is the unit's failure: no unit after it is
// cut, and wait_for() throws it when the settling comes to the unit.
template <class Work>
class OrderedUnits {
 public:
  using Result = typename Work::Result;

  // With processors to spare (more than the workers and the settling),
  // a wait looks again for a while before it sleeps, since a wake-up costs
  // more than a unit's settling. No worker started (or none could be):
  // the settling thread does each unit's work itself.
  OrderedUnits(Work& work, int workers, bool spare_processors) : work_(work) {
    if (spare_processors) {
      spins_ = kSpins;
      slot_spins_ = kSlotSpins;
    }
    const size_t slots = static_cast<size_t>(workers) + 2;
    for (size_t i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>(work_));
    try {
      for (int i = 0; i < workers; ++i)
        threads_.push_back(start_thread_without_signals([this] { run_worker(); }));
    } catch (const std::system_error&) {
    }
  }
  ~OrderedUnits() { stop(); }
  OrderedUnits(const OrderedUnits&) = delete;
  OrderedUnits& operator=(const OrderedUnits&) = delete;

  // The unit `sequence` (from 0) once its work is done, kept until
  // release(); its failure is thrown.
  Result& wait_for(uint64_t sequence) {
    return *wait_for_unit(
        sequence, [] { return false; }, false);
  }

  // The same, where a wait may be long (a stream): while the unit is not
  // ready, `waiting` is called every kLookMs milliseconds; when it returns
  // true, the wait ends with nullptr.
  template <class Waiting>
  Result* wait_for(uint64_t sequence, Waiting&& waiting) {
    return wait_for_unit(sequence, waiting, true);
  }

 private:
  template <class Waiting>
  Result* wait_for_unit(uint64_t sequence, Waiting&& waiting, bool looks) {
    Slot& slot = *slots_[sequence % slots_.size()];
    if (threads_.empty()) {
      if (!inline_tools_) inline_tools_ = std::make_unique<InlineTools>(work_);
      do_one(inline_tools_->tools, false);
    } else {
      for (int i = 0; i < spins_ && slot.ready.load(std::memory_order_acquire) != sequence + 1; ++i)
        pause();
      auto ready = [&] { return slot.ready.load(std::memory_order_acquire) == sequence + 1; };
      while (!ready()) {
        {
          std::unique_lock lock(mutex_);
          awaited_ = sequence;
          if (looks) {
            settled_.wait_for(lock, std::chrono::milliseconds(kLookMs), ready);
          } else {
            settled_.wait(lock, ready);
          }
          awaited_ = kNoneAwaited;
        }
        if (!ready() && waiting()) return nullptr;
      }
    }
    if (slot.failure) std::rethrow_exception(slot.failure);
    return &slot.result;
  }

 public:
  // The settling is done with the unit `sequence`: its slot is free.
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

 private:
  using Claim = typename Work::Claim;
  using Tools = typename Work::Tools;

  // Looks at a unit not yet ready before the settling waits for it, about
  // 50 microseconds; and at the next slot, still held, before a worker
  // waits for it, about 200 microseconds.
  static constexpr int kSpins = 1000;
  static constexpr int kSlotSpins = 4000;
  static constexpr uint64_t kNoneAwaited = UINT64_MAX;
  // How often a long wait looks at what else may end it.
  static constexpr int kLookMs = 10;

  static void pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
  }

  struct Slot {
    explicit Slot(Work& work) : result(work.new_result()) {}
    std::atomic<bool> free{true};  // neither being worked on nor waiting to be settled
    uint64_t sequence = 0;
    std::atomic<uint64_t> ready{0};  // the sequence + 1 of the unit it holds ready
    std::exception_ptr failure;
    Result result;
  };

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    if constexpr (requires { work_.stop_cutting(); }) work_.stop_cutting();
    freed_.notify_all();
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
    threads_.clear();
  }

  void run_worker() {
    Tools tools = work_.new_tools();
    while (do_one(tools, true)) {
    }
  }

  // Claims the next unit, does its work in its slot and marks it ready;
  // false when the pass stops or every unit was claimed. `wait`: for a free
  // slot.
  bool do_one(Tools& tools, bool wait) {
    Slot* slot;
    Claim claim{};
    // Units are cut in the order they are claimed; the settling never
    // waits for the cutting lock.
    std::unique_lock cut_lock(cut_mutex_);
    {
      // next_ changes only under cut_mutex_, which this worker holds.
      Slot& next = *slots_[next_ % slots_.size()];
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
    slot->failure = nullptr;
    try {
      if (work_.cut(claim)) {
        std::lock_guard lock(mutex_);
        cut_all_ = true;
      }
    } catch (...) {
      slot->failure = std::current_exception();
      std::lock_guard lock(mutex_);
      cut_all_ = true;
    }
    cut_lock.unlock();
    if (!slot->failure) {
      try {
        work_.read(claim, slot->result, tools);
      } catch (...) {
        slot->failure = std::current_exception();
      }
    }
    bool awaited;
    {
      std::lock_guard lock(mutex_);
      if (slot->failure || work_.ends_input(slot->result)) cut_all_ = true;
      slot->ready.store(slot->sequence + 1, std::memory_order_release);
      awaited = awaited_ == slot->sequence;
    }
    if (awaited) settled_.notify_one();
    return true;
  }

  Work& work_;
  std::mutex cut_mutex_;             // guards the cutting; taken before mutex_
  std::mutex mutex_;                 // guards the waits, awaited_, cut_all_, stopping_
  std::condition_variable freed_;    // a slot was freed, or the pass stops
  std::condition_variable settled_;  // a unit is ready
  std::vector<std::unique_ptr<Slot>> slots_;
  int spins_ = 0;
  int slot_spins_ = 0;
  uint64_t next_ = 0;                  // guarded by cut_mutex_
  uint64_t awaited_ = kNoneAwaited;    // the unit the settling waits for
  std::atomic<int> slot_sleepers_{0};  // workers asleep until a slot is freed
  bool cut_all_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  struct InlineTools {
    explicit InlineTools(Work& work) : tools(work.new_tools()) {}
    Tools tools;
  };
  std::unique_ptr<InlineTools> inline_tools_;  // with no worker thread
};

}  // namespace siftone
