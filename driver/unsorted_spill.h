// The unsorted grouping past its memory limit: the keys and lines it held
// and every line after them written to temporary files, partitioned by
// their key's hash (so that each key's lines are in one partition), each
// partition decided alone (split again where its keys do not fit), and the
// lines let through merged back into input order by their numbers. With
// workers, the partitions are decided side by side, as many at once as
// their keys' bytes fit in the budget together.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "group/run_rules.h"

namespace siftone {

class TempFile;

class UnsortedSpill {
 public:
  // Where finish() writes a line let through: its key's total (0 where
  // each line is decided as it comes) and the line.
  using Write = std::function<void(int64_t total, std::string_view line)>;
  // Asked now and then while the spill is finished: true stops it.
  using Stop = std::function<bool()>;

  // `budget`: the bytes a partition's keys may hold; `block`: the size of
  // the blocks that hold them; `seed`: the hash seed of the table that
  // spills (its keys' places are its hashes' high halves); `workers`: the
  // threads that decide partitions (1: the caller's alone).
  UnsortedSpill(const RunRules& rules, size_t budget, size_t block, std::string directory,
                uint64_t seed, int workers = 1);
  ~UnsortedSpill();
  UnsortedSpill(const UnsortedSpill&) = delete;
  UnsortedSpill& operator=(const UnsortedSpill&) = delete;

  // What the table held when it spilled: a key and its lines so far.
  void add_key(std::string_view key, uint32_t place, int64_t count);
  // A line that waited for its key's total (counted, a candidate), number
  // `seq`.
  void add_held(uint64_t seq, std::string_view key, uint32_t place, std::string_view line);
  // A line after the spill, number `seq` (the numbers grow with the
  // input). The key may be a piece of the line.
  void add_line(uint64_t seq, std::string_view key, uint32_t place, std::string_view line);

  // Decides the partitions and writes the lines they let through, in
  // input order. False when `stop` ended it: the lines written are then
  // those of the input up to some line. With workers, `stop` is asked on
  // the caller's thread while they decide.
  bool finish(const Stop& stop, const Write& write);

  // The lines added after the spill whose key was met before, among those
  // decided so far.
  int64_t dups() const { return dups_.load(std::memory_order_relaxed); }
  int64_t written() const { return written_; }

 private:
  class Level;
  struct Item;
  class Reader;
  class Writer;
  struct Lane;
  struct Task;
  struct Stretch;

  template <class Room, class Body>
  bool in_parallel(size_t count, Room&& room, Body&& body);
  bool decide(Lane& lane, TempFile& file, int depth, std::vector<Stretch>& out);
  template <class To>
  bool merge(Lane& lane, const std::vector<Stretch>& from, size_t buffer, To&& to);
  bool tick(Lane& lane);

  RunRules rules_;
  bool streaming_;
  size_t budget_;
  size_t block_;
  size_t buffer_;  // each file's buffer
  std::string directory_;
  uint64_t seed_;
  int workers_;
  std::unique_ptr<Level> top_;
  // Each thread's files of lines let through (one thread's without
  // workers).
  std::vector<std::unique_ptr<Lane>> lanes_;
  const Stop* stop_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> dups_{0};
  int64_t written_ = 0;
};

}  // namespace siftone
