#include "driver/unsorted_parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/fatal_error.h"
#include "driver/ordered_units.h"
#include "driver/pass_frame.h"
#include "driver/texts.h"
#include "driver/unit_result.h"
#include "driver/unsorted_step.h"
#include "group/key_cutter.h"
#include "group/key_table.h"
#include "group/line_selection.h"
#include "group/record_text.h"
#include "group/run_filter.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/parallel_support.h"
#include "platform/range_source.h"
#include "platform/signals.h"
#include "search/line_filter.h"
#include "setup/file_setup.h"
#include "setup/plan.h"
#include "text/line_reader.h"
#include "text/line_writer.h"
#include "text/unit_cutter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace siftone {

namespace {

// The keys are cut into this many partitions by their hash's low bits (the
// key table places a key by its high half): a unit's lines of one
// partition are settled together, and the workers of the units after it
// follow it partition by partition. One bit each in a 64-bit mask.
constexpr unsigned kPartitionBits = 6;
constexpr size_t kPartitions = size_t{1} << kPartitionBits;
static_assert(kPartitions == 64);

// The workers by default: at most this many. On 2,000,000 unsorted lines
// of 57 bytes, 90 % distinct, 4 workers took 1.13x the time of 8, and 12
// or 14 no less (bench/RESULTS.md).
constexpr int kMostWorkers = 8;
// --threads=N above this is taken as this.
constexpr int64_t kMostThreads = 64;
// Files of this size or more take the pass without /THREADS=n; they are
// cut into units of kUnitSize, or of about kLinesPerUnit lines where lines
// are short (a worker holds some 60 bytes a line of its unit), none under
// kShortLinesUnit. A smaller file (under /THREADS=n) is cut into about
// kUnitsPerWorker units a worker, none under kSmallestUnit.
constexpr off_t kSmallestInput = 1 << 20;
constexpr size_t kUnitSize = 256 * 1024;
constexpr size_t kLinesPerUnit = 8192;
constexpr size_t kShortLinesUnit = 16 * 1024;
constexpr size_t kSmallestUnit = 64;
constexpr size_t kUnitsPerWorker = 4;
constexpr size_t kWindow = 4096;
// The file's lines are judged from kSamples stretches of kSampleBytes
// spread over it.
constexpr size_t kSamples = 16;
constexpr size_t kSampleBytes = 16 * 1024;
// A worker whose partitions are all still taken by the units before its
// own looks again kSpins times, then yields its processor between looks
// kYields times, then sleeps a little between them (the worker it waits for
// may have lost its processor to another process).
constexpr int kSpins = 512;
constexpr int kYields = 64;
constexpr auto kNap = std::chrono::microseconds(20);

void pause() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

// What a read of the input does with the keys: streaming (each line
// decided as it comes), the first of two reads (counting), or the second
// (deciding by the totals).
enum class Read { kStreaming, kCounting, kDeciding };

// A unit before this one failed: its turns will never come. Thrown by the
// workers that wait for them; the settling meets the first failure before.
struct Abandoned {};

// The key tables of one run, a partition each, and the turns of a read:
// which unit takes a partition next, and which unit numbers its records
// next (where the header lines or /LINES need the records before a unit).
// A partition's table is touched by the worker whose turn it is alone; the
// turn is handed on with a release and taken with an acquire.
class SharedKeys {
 public:
  // `block`: the bytes of each block of a partition's keys.
  SharedKeys(uint64_t seed, bool second_count, size_t block) {
    for (size_t i = 0; i < kPartitions; ++i)
      parts_.push_back(std::make_unique<Part>(seed, second_count, block));
  }

  // Before a read (no worker runs): every turn the first unit's, the first
  // `header_lines` lines no records.
  void start_read(int64_t header_lines) {
    for (const std::unique_ptr<Part>& part : parts_) part->turn.store(0, std::memory_order_relaxed);
    numbers_.turn.store(0, std::memory_order_relaxed);
    numbers_.records_before = 0;
    numbers_.header_left = header_lines;
    failed_at_.store(UINT64_MAX, std::memory_order_relaxed);
    ended_at_.store(UINT64_MAX, std::memory_order_relaxed);
  }

  static unsigned partition_of(uint64_t hash) {
    return static_cast<unsigned>(hash & (kPartitions - 1));
  }
  KeyTable& keys(unsigned partition) { return parts_[partition]->keys; }
  bool turn_of(unsigned partition, uint64_t unit) const {
    return parts_[partition]->turn.load(std::memory_order_acquire) == unit;
  }
  void hand_on(unsigned partition, uint64_t unit) {
    parts_[partition]->turn.store(unit + 1, std::memory_order_release);
  }

  // Waits for the numbering's turn of `unit`, calls
  // number(records_before, header_left) and hands the turn on.
  template <class Number>
  void number_records(uint64_t unit, Number&& number) {
    for (int looks = 0; numbers_.turn.load(std::memory_order_acquire) != unit; ++looks)
      wait_a_little(unit, looks);
    number(numbers_.records_before, numbers_.header_left);
    numbers_.turn.store(unit + 1, std::memory_order_release);
  }

  // The unit's text ended with the end-of-file mark: the units after it
  // are not the input's. Called before the unit hands on any turn, so that
  // a unit after it that takes a turn knows (ended_before).
  void end_at(uint64_t unit) { lower_to(ended_at_, unit); }
  bool ended_before(uint64_t unit) const {
    return ended_at_.load(std::memory_order_relaxed) < unit;
  }

  // The unit failed: no turn of it comes.
  void fail(uint64_t unit) { lower_to(failed_at_, unit); }
  // A wait of `unit` for a turn, after `looks` looks: throws Abandoned
  // when a unit before it failed.
  void wait_a_little(uint64_t unit, int looks) const {
    if (failed_at_.load(std::memory_order_acquire) < unit) throw Abandoned{};
    if (looks < kSpins) {
      pause();
    } else if (looks < kSpins + kYields) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(kNap);
    }
  }

 private:
  struct Part {
    Part(uint64_t seed, bool second_count, size_t block) : keys(seed, second_count, block) {}
    alignas(64) std::atomic<uint64_t> turn{0};
    KeyTable keys;
  };
  struct Numbers {
    alignas(64) std::atomic<uint64_t> turn{0};
    int64_t records_before = 0;
    int64_t header_left = 0;
  };
  static void lower_to(std::atomic<uint64_t>& at, uint64_t unit) {
    uint64_t held = at.load(std::memory_order_relaxed);
    while (unit < held && !at.compare_exchange_weak(held, unit, std::memory_order_release)) {
    }
  }

  std::vector<std::unique_ptr<Part>> parts_;
  Numbers numbers_;
  alignas(64) std::atomic<uint64_t> ended_at_{UINT64_MAX};
  alignas(64) std::atomic<uint64_t> failed_at_{UINT64_MAX};
};

// What a worker leaves of one unit for the settling.
struct UnsortedUnit {
  explicit UnsortedUnit(TextMode mode) : out(mode) {}
  int64_t records = 0;  // header lines not counted
  int64_t header = 0;   // header lines among its lines
  int64_t dups = 0;
  int64_t written = 0;
  int64_t unclosed = 0;
  bool last = false;
  bool end_mark = false;  // DOS text: its bytes held the end of the file
  int64_t end_mark_at = -1;
  bool first_line_feed = false;  // DOS text: its first line held a line feed
  // The second read met a key that the first did not count so often: the
  // input changed; `out` holds the lines written before that line.
  bool changed = false;
  WrittenLines out;  // the header lines written and the lines written, in order

  void clear() {
    records = header = dups = written = unclosed = 0;
    last = end_mark = first_line_feed = changed = false;
    end_mark_at = -1;
    out.clear();
  }
};

// What a unit of this pass means (OrderedUnits' Work): its lines read, the
// header lines among them taken, the records trimmed, numbered, searched
// and keyed, each key's partition settled in its turn, and the lines
// written gathered.
class UnsortedWork {
 public:
  struct Claim {
    UnitCutter::Unit unit;
    uint64_t sequence = 0;  // the unit's place, from 0: the order of the turns
  };
  using Result = UnsortedUnit;
  struct Tools {
    explicit Tools(const RunPlan& plan)
        : cutter(plan.key),
          filter(plan.search.expression, plan.search.ignore_case, plan.search.invert) {}
    KeyCutter cutter;
    search::LineFilter filter;
    std::vector<std::string_view> lines;
    std::vector<char> search_kept;       // keep_lines' answers, as bytes
    std::vector<uint32_t> kept;          // the records kept, by their index
    std::vector<std::string_view> keys;  // of the kept records
    // Of each kept record: its key was copied into key_bytes (the keys
    // copied stand there one after another), else it is a piece of the line.
    std::vector<char> copied;
    std::vector<char> key_bytes;
    std::vector<uint64_t> hashes;
    std::array<uint32_t, kPartitions + 1> starts;  // of each partition in `order`
    std::vector<uint32_t> order;                   // the kept records by partition
    // Of each kept record: 0, not written; -1, the input changed; else
    // its key's total (1 where no total is known).
    std::vector<int64_t> fates;
  };

  UnsortedWork(const RunPlan& plan, int fd, const ParallelShape& shape, SharedKeys& shared,
               Read read, bool header_written, uint64_t seed)
      : plan_(plan),
        file_(fd),
        mode_(plan.text_mode),
        cutter_(file_, mode_, shape.unit_size, shape.window),
        shared_(shared),
        read_(read),
        header_written_(header_written),
        seed_(seed),
        trim_(plan.trims_blanks()),
        filtering_(plan.search.filters()),
        numbered_(plan.header_lines > 0 || plan.has_line_ranges()),
        selection_(plan.line_ranges),
        rules_(plan.rules) {}

  Result new_result() const { return UnsortedUnit(mode_); }
  Tools new_tools() const { return Tools(plan_); }
  bool cut(Claim& claim) {
    cutter_.next(&claim.unit);
    claim.sequence = next_sequence_++;
    return claim.unit.last;
  }
  void read(const Claim& claim, UnsortedUnit& result, Tools& tools) {
    try {
      switch (mode_) {
        case TextMode::kDos: return read_unit<TextMode::kDos>(claim, result, tools);
        case TextMode::kLinux: return read_unit<TextMode::kLinux>(claim, result, tools);
        default: return read_unit<TextMode::kNul>(claim, result, tools);
      }
    } catch (...) {
      shared_.fail(claim.sequence);
      throw;
    }
  }
  bool ends_input(const UnsortedUnit& result) const { return result.end_mark; }

 private:
  template <TextMode kText>
  void read_unit(const Claim& claim, UnsortedUnit& result, Tools& tools) {
    constexpr bool dos = kText == TextMode::kDos;
    const UnitCutter::Unit& unit = claim.unit;
    result.last = unit.last;
    const size_t size = static_cast<size_t>(unit.end - unit.begin);
    RangeSource source(file_, unit.begin, unit.end,
                       dos ? std::optional<char>(kEndOfFileMark) : std::nullopt);
    // The whole unit comes in the reader's first block: its lines stay
    // where they are until the unit is done.
    // Memory that runs out there is the line's, as in the one pass's
    // reader; the key table's is the run's (std::bad_alloc).
    std::optional<LineReader> held;
    std::vector<std::string_view>& lines = tools.lines;
    lines.clear();
    try {
      held.emplace(source, std::max<size_t>(size + 1, 64), mode_);
      std::string_view line;
      while (held->next<kText>(&line)) {
        if (dos && lines.empty()) result.first_line_feed = held->first_line_held_line_feed();
        lines.push_back(line);
      }
    } catch (const std::bad_alloc&) {
      throw FatalError{texts::kOutOfStringSpace, location::kFiles, location::kLineMemory};
    }
    LineReader& reader = *held;
    result.end_mark = source.held_end_mark();
    if (result.end_mark) {
      result.end_mark_at = unit.begin + reader.end_mark().offset;
      shared_.end_at(claim.sequence);
    }

    // The header lines and the records' numbers, in unit order.
    size_t header = 0;
    int64_t number_before = 0;
    if (numbered_) {
      shared_.number_records(claim.sequence, [&](int64_t& records_before, int64_t& header_left) {
        header = static_cast<size_t>(std::min<int64_t>(header_left, std::ssize(lines)));
        header_left -= static_cast<int64_t>(header);
        number_before = records_before;
        records_before += static_cast<int64_t>(lines.size() - header);
      });
    }
    result.header = static_cast<int64_t>(header);
    if (header_written_)
      for (size_t i = 0; i < header; ++i) result.out.add_if(lines[i], true);
    std::string_view* records = lines.data() + header;
    const size_t count = lines.size() - header;
    result.records = static_cast<int64_t>(count);

    // Trimmed, searched, selected by /LINES.
    if (trim_)
      for (size_t i = 0; i < count; ++i) records[i] = without_trailing_blanks(records[i]);
    bool* searched = nullptr;
    if (filtering_ && count > 0) {
      if (tools.search_kept.size() < count) tools.search_kept.resize(count);
      searched = new (tools.search_kept.data()) bool[count];
      tools.filter.keep_lines(records, count, searched);
    }
    std::vector<uint32_t>& kept = tools.kept;
    kept.clear();
    for (size_t i = 0; i < count; ++i)
      if ((searched == nullptr || searched[i]) &&
          selection_.selected(number_before + static_cast<int64_t>(i) + 1))
        kept.push_back(static_cast<uint32_t>(i));
    const size_t n = kept.size();

    // The keys, their hashes and their partitions.
    const int64_t unclosed = tools.cutter.unclosed_quotes();
    std::vector<std::string_view>& keys = tools.keys;
    keys.clear();
    tools.copied.clear();
    tools.key_bytes.clear();
    const std::less<const char*> before;
    for (const uint32_t k : kept) {
      const std::string_view record = records[k];
      const std::string_view key = tools.cutter.cut(record);
      // std::less orders any two pointers: the key may stand in the
      // cutter's buffer, apart from the line.
      const bool in_line =
          key.empty() || (!before(key.data(), record.data()) &&
                          !before(record.data() + record.size(), key.data() + key.size()));
      keys.push_back(key);  // a copied key's size, its place set below
      tools.copied.push_back(!in_line);
      if (!in_line) tools.key_bytes.insert(tools.key_bytes.end(), key.begin(), key.end());
    }
    result.unclosed = tools.cutter.unclosed_quotes() - unclosed;
    tools.hashes.resize(n);
    std::array<uint32_t, kPartitions + 1>& starts = tools.starts;
    starts.fill(0);
    size_t copied_at = 0;
    for (size_t j = 0; j < n; ++j) {
      if (tools.copied[j]) {
        // Its place in key_bytes, now that they no longer move.
        keys[j] = std::string_view(tools.key_bytes.data() + copied_at, keys[j].size());
        copied_at += keys[j].size();
      }
      tools.hashes[j] = key_hash(keys[j], seed_);
      ++starts[SharedKeys::partition_of(tools.hashes[j]) + 1];
    }
    for (size_t p = 0; p < kPartitions; ++p) starts[p + 1] += starts[p];
    tools.order.resize(n);
    {
      std::array<uint32_t, kPartitions> at;
      std::copy(starts.begin(), starts.end() - 1, at.begin());
      for (size_t j = 0; j < n; ++j)
        tools.order[at[SharedKeys::partition_of(tools.hashes[j])]++] = static_cast<uint32_t>(j);
    }

    // Each partition in its turn: the unit before has settled its lines
    // there. Whichever partition is free comes first. A unit after the
    // end-of-file mark only hands the turns on (the mark's unit told so
    // before it handed on any: the turn's acquire brings that too).
    tools.fates.assign(n, 0);
    uint64_t todo = ~uint64_t{0};
    int looks = 0;
    while (todo != 0) {
      bool settled = false;
      for (uint64_t left = todo; left != 0; left &= left - 1) {
        const unsigned p = static_cast<unsigned>(__builtin_ctzll(left));
        if (!shared_.turn_of(p, claim.sequence)) continue;
        if (!shared_.ended_before(claim.sequence)) result.dups += settle_partition(p, tools);
        shared_.hand_on(p, claim.sequence);
        todo &= ~(uint64_t{1} << p);
        settled = true;
      }
      if (!settled) shared_.wait_a_little(claim.sequence, looks++);
    }

    // The lines written, in input order, each after its total under
    // /COUNT; up to the first whose key tells that the input changed.
    CountRoom room;
    const bool count_shown = rules_.count;
    for (size_t j = 0; j < n; ++j) {
      const int64_t fate = tools.fates[j];
      if (fate == 0) continue;
      if (fate < 0) {
        result.changed = true;
        break;
      }
      result.out.add_after(count_shown ? count_prefix(fate, room) : std::string_view(),
                           records[kept[j]]);
      ++result.written;
    }
  }

  // The unit's lines of partition `p`, in their order: counted, and their
  // fates set. The lines that were not the first of their key.
  int64_t settle_partition(unsigned p, Tools& tools) {
    KeyTable& keys = shared_.keys(p);
    const uint32_t* order = tools.order.data() + tools.starts[p];
    const size_t n = tools.starts[p + 1] - tools.starts[p];
    const uint64_t* hashes = tools.hashes.data();
    for (size_t i = 0; i < n; ++i) keys.prefetch_slot(hashes[order[i]]);
    for (size_t i = 0; i < n; ++i) keys.prefetch_record(hashes[order[i]]);
    int64_t dups = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t j = order[i];
      const std::string_view key = tools.keys[j];
      if (read_ == Read::kDeciding) {
        KeyTable::Ref ref = 0;
        if (!keys.find(key, hashes[j], &ref)) {
          tools.fates[j] = -1;
          continue;
        }
        const int64_t total = keys.count(ref);
        const int64_t place = keys.add_one_second(ref);
        if (place > total) {
          tools.fates[j] = -1;
        } else if (rules_.candidate(place) && total >= rules_.min_run && total <= rules_.max_run) {
          tools.fates[j] = total;
        }
        continue;
      }
      bool added = false;
      const KeyTable::Ref ref = keys.find_or_add(key, hashes[j], &added);
      const int64_t place = keys.add_one(ref);
      dups += !added;
      if (read_ == Read::kStreaming && rules_.candidate(place)) tools.fates[j] = 1;
    }
    return dups;
  }

  const RunPlan& plan_;
  PositionalFile file_;  // before cutter_, which reads it
  TextMode mode_;
  UnitCutter cutter_;  // used in the order units are claimed
  uint64_t next_sequence_ = 0;
  SharedKeys& shared_;
  Read read_;
  bool header_written_;
  uint64_t seed_;
  bool trim_;
  bool filtering_;
  bool numbered_;
  LineSelection selection_;
  RunRules rules_;
};

// The input changed between the two reads.
[[noreturn]] void input_changed(const RunPlan& plan) {
  throw FatalError{std::string(texts::kInputChanged), location::kFiles, location::kReadInput, 0,
                   plan.files.input_path};
}

// What samples of the file tell of its lines: the whole lines in them,
// their bytes with their line ends, and their keys' bytes.
struct FileSample {
  size_t records = 0;
  size_t bytes = 0;
  size_t key_bytes = 0;
};

// The samples of a file of `size` bytes. A read that fails ends the
// sampling: the pass then meets the failure itself.
FileSample sample_file(const RunPlan& plan, int fd, size_t size) {
  FileSample sample;
  const char end = plan.text_mode == TextMode::kDos ? '\n' : line_end_byte(plan.text_mode);
  KeyCutter cutter(plan.key);
  std::vector<char> bytes(kSampleBytes + kPadded);
  try {
    for (size_t i = 0; i < kSamples; ++i) {
      const auto at = static_cast<off_t>(size / kSamples * i);
      const size_t got = read_at(fd, at, bytes.data(), kSampleBytes);
      const char* p = bytes.data();
      const char* const stop = p + got;
      // From the first line start after `at` (the file's start is one).
      if (at > 0) {
        p = static_cast<const char*>(std::memchr(p, end, got));
        if (p == nullptr) continue;
        ++p;
      }
      while (const char* e =
                 static_cast<const char*>(std::memchr(p, end, static_cast<size_t>(stop - p)))) {
        std::string_view line(p, static_cast<size_t>(e - p));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        sample.key_bytes += cutter.cut(line).size();
        ++sample.records;
        sample.bytes += static_cast<size_t>(e + 1 - p);
        p = e + 1;
      }
    }
  } catch (const FatalError&) {
  }
  return sample;
}

int workers_for(const RunPlan& plan, const ParallelShape* shape) {
  const int workers = shape != nullptr && shape->workers > 0 ? shape->workers
                      : plan.threads > 0 ? static_cast<int>(std::min(plan.threads, kMostThreads))
                                         : std::min(usable_processors(), kMostWorkers);
  return std::max(workers, 1);
}

}  // namespace

namespace {

// The size of the regular file on `fd`.
size_t size_of(int fd) { return static_cast<size_t>(std::max<off_t>(file_size(fd), 0)); }

// The samples of a file of `size` bytes, where they decide: a file below
// kSmallestInput is cut by its size alone.
FileSample sample_if_large(const RunPlan& plan, int fd, size_t size) {
  return size < static_cast<size_t>(kSmallestInput) ? FileSample{} : sample_file(plan, fd, size);
}

// The shape of a run that gives none: the workers for the plan, the units
// by the file's size and its lines.
ParallelShape default_shape(const RunPlan& plan, size_t size, const FileSample& sample) {
  ParallelShape shape;
  shape.workers = workers_for(plan, nullptr);
  shape.window = kWindow;
  if (size < static_cast<size_t>(kSmallestInput)) {
    shape.unit_size =
        std::max(kSmallestUnit, size / (static_cast<size_t>(shape.workers) * kUnitsPerWorker));
  } else {
    shape.unit_size =
        sample.records == 0
            ? kUnitSize
            : std::clamp(sample.bytes / sample.records * kLinesPerUnit, kShortLinesUnit, kUnitSize);
  }
  return shape;
}

// The bytes of each block of a partition's keys: smaller under a memory
// limit, so that the 64 partitions' last blocks hold little unused room.
size_t key_block(const RunPlan& plan) {
  return plan.memory > 0 ? std::clamp<size_t>(held_budget(plan.memory) / (16 * kPartitions), 4096,
                                              ByteArena::kBlock)
                         : ByteArena::kBlock;
}

// Under a memory limit: whether the run stays within it whatever its keys
// (every record a key of its own, as the samples of the file have them:
// their bytes and 48 bytes each), with the units in the slots and the
// workers' hands and the partitions' last blocks. Otherwise it takes the
// one pass, which spills.
bool fits_in_memory(const RunPlan& plan, int fd) {
  if (plan.memory <= 0) return true;
  const size_t budget = held_budget(plan.memory);
  const size_t size = size_of(fd);
  const FileSample sample = sample_file(plan, fd, size);
  const ParallelShape shape = default_shape(plan, size, sample);
  const auto workers = static_cast<size_t>(shape.workers);
  const size_t beside = (3 * workers + 2) * shape.unit_size + workers * kLinesPerUnit * 64 +
                        kPartitions * key_block(plan);
  const double keys =
      sample.records == 0
          ? static_cast<double>(size) + 48.0 * static_cast<double>(size / kSampleBytes + 1)
          : static_cast<double>(size) / static_cast<double>(sample.bytes) *
                static_cast<double>(sample.key_bytes + 48 * sample.records);
  return keys + static_cast<double>(beside) <= static_cast<double>(budget);
}

}  // namespace

bool unsorted_parallel_applies(const RunPlan& plan, const Console& console, const Keyboard&,
                               const OpenFiles& files) {
  if (!plan.unsorted || plan.threads == 1) return false;
  if (!files.input.is_regular() || plan.files.input_is_stdin) return false;
  if (!progress_allows_units(plan, console)) return false;
  const int fd = files.input.fd();
  // On two processors the pass took 0.69x to 0.83x the one pass's time,
  // on short lines and on lines of 1,000 bytes alike (bench/RESULTS.md).
  if (plan.threads <= 1 && (file_size(fd) < kSmallestInput || usable_processors() < 2))
    return false;
  return fits_in_memory(plan, fd);
}

RunEnd run_unsorted_parallel(const RunPlan& plan, Console& console, Keyboard& keyboard,
                             OpenFiles& files, const ParallelShape* given) {
  PassFrame frame(plan, console, keyboard, files);
  const int fd = files.input.fd();
  ParallelShape shape =
      given != nullptr ? *given
                       : default_shape(plan, size_of(fd), sample_if_large(plan, fd, size_of(fd)));
  if (shape.unit_size == 0) shape.unit_size = kUnitSize;
  const int workers = workers_for(plan, &shape);
  const bool totals = plan.rules.filters_runs();
  const uint64_t seed = fresh_hash_seed();
  SharedKeys shared(seed, totals, key_block(plan));
  const FileStamp stamp = totals ? file_stamp(fd) : FileStamp{};
  int64_t records = 0, header = 0, dups = 0, written = 0, unclosed = 0;
  bool first_line_feed = false;
  int64_t end_mark_at = -1;
  // /HEADER=n's lines are not written again to a file appended to that
  // holds data already.
  const bool header_written = !files.output.appends_to_data();

  // One read of the input, the units settled in order.
  auto read_input = [&](Read read) -> std::optional<RunEnd> {
    shared.start_read(plan.header_lines);
    UnsortedWork work(plan, fd, shape, shared, read, header_written && read != Read::kDeciding,
                      seed);
    OrderedUnits<UnsortedWork> units(work, workers, usable_processors() > workers + 1);
    int64_t read_records = 0;
    for (uint64_t sequence = 0;; ++sequence) {
      keyboard.look_soon();
      if (keyboard.poll().is_escape()) return frame.escape();
      if (int signal_number = signals::received()) return frame.signalled(signal_number);
      UnsortedUnit& unit = units.wait_for(sequence);
      unit.out.write_to(files.output);
      if (unit.changed) input_changed(plan);
      if (read == Read::kDeciding) {
        read_records += unit.records;
      } else {
        if (records + header == 0 && unit.records + unit.header > 0)
          first_line_feed = unit.first_line_feed;
        records += unit.records;
        header += unit.header;
        dups += unit.dups;
        unclosed += unit.unclosed;
        if (unit.end_mark) end_mark_at = unit.end_mark_at;
      }
      written += unit.written;
      if (console.write_error() != 0) [[unlikely]]
        throw console.write_failure();
      const bool end = unit.last || unit.end_mark;
      units.release(sequence);
      frame.refresh(records, dups, written);
      if (end) break;
    }
    if (read == Read::kDeciding && read_records != records) input_changed(plan);
    return std::nullopt;
  };

  if (std::optional<RunEnd> stop = frame.guarded([&]() -> std::optional<RunEnd> {
        if (!totals) return read_input(Read::kStreaming);
        if (std::optional<RunEnd> first = read_input(Read::kCounting)) return first;
        if (int signal_number = signals::received()) return frame.signalled(signal_number);
        // The second read: the same records again; its lines are written
        // by their key's total.
        if (!(file_stamp(fd) == stamp)) input_changed(plan);
        if (std::optional<RunEnd> second = read_input(Read::kDeciding)) return second;
        if (!(file_stamp(fd) == stamp)) input_changed(plan);
        return std::nullopt;
      }))
    return *stop;
  if (int signal_number = signals::received()) return frame.signalled(signal_number);
  RunEnd end = frame.finished({records, dups, written}, {end_mark_at, false},
                              records + header == 1 && first_line_feed);
  end.unclosed_quote_lines = unclosed;
  return end;
}

}  // namespace siftone
