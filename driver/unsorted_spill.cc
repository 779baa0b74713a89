#include "driver/unsorted_spill.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "group/key_table.h"
#include "platform/parallel_support.h"
#include "platform/temp_file.h"

namespace siftone {

namespace {

// A spill splits its keys this many ways at each level (by four bits of
// their hash), at most this deep: below that a partition is decided
// whatever it holds (its keys then share 48 bits of five hashes).
constexpr int kWays = 16;
constexpr int kDeepest = 12;
// stop() is asked once every this many lines.
constexpr unsigned kTickLines = 4096;
// A partition's items are looked up this many at a time.
constexpr size_t kBatch = 64;

// The item kinds of a partition file: a key and its count, a line that
// waited for its key's total, a line after the spill.
enum Kind : uint8_t { kKey = 0, kHeld = 1, kLine = 2 };
// How a line item holds its key: the whole line, a piece of it (its
// offset and size follow), or bytes of its own after the line.
enum KeyForm : uint8_t { kWholeLine = 0, kPiece = 1, kApart = 2 };
// The most bytes of an item's head: its kind and five numbers.
constexpr size_t kLongestHead = 1 + 5 * 10;

uint64_t seed_at(uint64_t seed, int depth) {
  uint64_t x = seed + static_cast<uint64_t>(depth) * uint64_t{0x9E3779B97F4A7C15};
  x = (x ^ (x >> 30)) * uint64_t{0xBF58476D1CE4E5B9};
  x = (x ^ (x >> 27)) * uint64_t{0x94D049BB133111EB};
  return x ^ (x >> 31);
}

// Numbers as 7 bits a byte, the low ones first.
char* put_number(char* to, uint64_t value) {
  while (value >= 0x80) {
    *to++ = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *to++ = static_cast<char>(value);
  return to;
}
// False where the number runs past `end`.
bool get_number(const char*& from, const char* end, uint64_t* value) {
  uint64_t result = 0;
  for (unsigned shift = 0; from != end && shift < 64; shift += 7) {
    const auto byte = static_cast<unsigned char>(*from++);
    result |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) {
      *value = result;
      return true;
    }
  }
  return false;
}

template <class T>
T load(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

// Appends to a temporary file through a buffer.
class UnsortedSpill::Writer {
 public:
  Writer(TempFile& file, size_t buffer) : file_(file), bytes_(buffer) {}
  void put(const void* bytes, size_t size) {
    if (size > bytes_.size() - fill_) {
      flush();
      if (size > bytes_.size()) {
        file_.append(static_cast<const char*>(bytes), size);
        return;
      }
    }
    std::memcpy(bytes_.data() + fill_, bytes, size);
    fill_ += size;
  }
  void flush() {
    if (fill_ > 0) file_.append(bytes_.data(), fill_);
    fill_ = 0;
  }
  // The number of the last line written: the next one is written as the
  // difference (0 where a stretch begins).
  uint64_t last = 0;

 private:
  TempFile& file_;
  std::vector<char> bytes_;
  size_t fill_ = 0;
};

// Reads a stretch of a temporary file in order through a buffer.
class UnsortedSpill::Reader {
 public:
  Reader(const TempFile& file, int64_t begin, int64_t end, size_t buffer)
      : file_(file), bytes_(buffer), next_(begin), end_(end) {}
  // The next `size` bytes, valid until the next call; nullptr where the
  // stretch ends before them.
  const char* take(size_t size) {
    if (fill_ - at_ < size && !fill(size)) return nullptr;
    const char* p = bytes_.data() + at_;
    at_ += size;
    return p;
  }
  // Up to `size` bytes from here on, not taken (fewer only where the
  // stretch ends), valid until the next call.
  std::string_view look(size_t size) {
    if (fill_ - at_ < size) fill(size);
    return {bytes_.data() + at_, std::min(size, fill_ - at_)};
  }
  // The bytes read already from here on: taking them leaves the views
  // taken before valid.
  std::string_view look_here() const { return {bytes_.data() + at_, fill_ - at_}; }
  void skip(size_t size) { at_ += size; }

 private:
  // The bytes from here on moved to the buffer's start, and more read
  // after them: false where the stretch ends before `size` of them.
  bool fill(size_t size) {
    std::memmove(bytes_.data(), bytes_.data() + at_, fill_ - at_);
    fill_ -= at_;
    at_ = 0;
    if (size > bytes_.size()) bytes_.resize(size);
    while (fill_ < size && next_ < end_) {
      const size_t want = std::min(static_cast<size_t>(end_ - next_), bytes_.size() - fill_);
      const size_t got = file_.read_at(next_, bytes_.data() + fill_, want);
      if (got == 0) break;
      fill_ += got;
      next_ += static_cast<int64_t>(got);
    }
    return fill_ >= size;
  }

  const TempFile& file_;
  std::vector<char> bytes_;
  size_t at_ = 0;
  size_t fill_ = 0;
  int64_t next_;
  int64_t end_;
};

// One item of a partition file: a key with its count, or a line (held or
// after the spill) with its number and its key. A key: its kind, count
// and size, then its bytes. A line: its kind and key form in one byte, its
// number (less the number of the line before it in the stretch), its size,
// the key's offset and size (a piece) or size (apart), then the line and a
// key apart.
struct UnsortedSpill::Item {
  Kind kind;
  uint64_t value;  // the count, or the line's number
  std::string_view key;
  std::string_view line;

  static void write_key(Writer& to, std::string_view key, int64_t count) {
    char head[kLongestHead];
    char* end = head;
    *end++ = static_cast<char>(kKey);
    end = put_number(end, static_cast<uint64_t>(count));
    end = put_number(end, key.size());
    to.put(head, static_cast<size_t>(end - head));
    to.put(key.data(), key.size());
  }
  static void write_line(Writer& to, Kind kind, uint64_t seq, std::string_view key,
                         std::string_view line) {
    // std::less orders any two pointers: the key may stand apart from the
    // line.
    const std::less<const char*> before;
    const bool whole = key.size() == line.size() && key.data() == line.data();
    const bool piece =
        !whole && (key.empty() || (!before(key.data(), line.data()) &&
                                   !before(line.data() + line.size(), key.data() + key.size())));
    const KeyForm form = whole ? kWholeLine : piece ? kPiece : kApart;
    char head[kLongestHead];
    char* end = head;
    *end++ = static_cast<char>(kind | (form << 2));
    end = put_number(end, seq - to.last);
    to.last = seq;
    end = put_number(end, line.size());
    if (form == kPiece)
      end = put_number(end, key.empty() ? 0 : static_cast<uint64_t>(key.data() - line.data()));
    if (form != kWholeLine) end = put_number(end, key.size());
    to.put(head, static_cast<size_t>(end - head));
    to.put(line.data(), line.size());
    if (form == kApart) to.put(key.data(), key.size());
  }

  // The next item: false at the end of the stretch. `last`: the number of
  // the line read before in the stretch.
  bool read(Reader& from, uint64_t* last) {
    const std::string_view head = from.look(kLongestHead);
    if (head.empty()) return false;
    size_t head_size = 0, body = 0;
    if (!parse(head, *last, &head_size, &body)) return false;
    const char* bytes = from.take(head_size + body);
    if (bytes == nullptr) return false;
    finish(bytes, head_size, last);
    return true;
  }
  // The same from the bytes the reader holds already, so that the items
  // read before stay valid: false where they end before the item's end.
  bool read_here(Reader& from, uint64_t* last) {
    const std::string_view held = from.look_here();
    size_t head_size = 0, body = 0;
    if (!parse(held, *last, &head_size, &body) || held.size() - head_size < body) return false;
    from.skip(head_size + body);
    finish(held.data(), head_size, last);
    return true;
  }

 private:
  // The head at the start of `bytes`: its size and the bytes that follow
  // it; false where `bytes` end inside it.
  bool parse(std::string_view bytes, uint64_t last, size_t* head_size, size_t* body) {
    if (bytes.empty()) return false;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const auto first = static_cast<uint8_t>(*p++);
    kind = static_cast<Kind>(first & 3);
    uint64_t a = 0, b = 0;
    if (kind == kKey) {
      if (!get_number(p, end, &value) || !get_number(p, end, &a)) return false;
      key_size_ = a;
      line_size_ = 0;
      form_ = kApart;
      *body = a;
    } else {
      form_ = static_cast<KeyForm>(first >> 2);
      uint64_t delta = 0;
      if (!get_number(p, end, &delta) || !get_number(p, end, &line_size_)) return false;
      value = last + delta;
      offset_ = 0;
      key_size_ = line_size_;
      if (form_ == kPiece && (!get_number(p, end, &a) || !get_number(p, end, &b))) return false;
      if (form_ == kPiece) {
        offset_ = a;
        key_size_ = b;
      }
      if (form_ == kApart && !get_number(p, end, &key_size_)) return false;
      *body = line_size_ + (form_ == kApart ? key_size_ : 0);
    }
    *head_size = static_cast<size_t>(p - bytes.data());
    return true;
  }
  // The views of the item at `bytes`, once parsed.
  void finish(const char* bytes, size_t head_size, uint64_t* last) {
    const char* body = bytes + head_size;
    if (kind == kKey) {
      key = std::string_view(body, key_size_);
      line = {};
      return;
    }
    line = std::string_view(body, line_size_);
    key = form_ == kApart ? std::string_view(body + line_size_, key_size_)
                          : std::string_view(body + offset_, key_size_);
    *last = value;
  }

  KeyForm form_ = kWholeLine;
  uint64_t line_size_ = 0;
  uint64_t key_size_ = 0;
  uint64_t offset_ = 0;
};

// A guess of how many distinct keys a partition holds, from the places
// below its partition's bits (a HyperLogLog of 256 registers: within 7 %
// mostly, but only a guess).
namespace {
class DistinctGuess {
 public:
  // The place's bits below the top 6 (those that may choose partitions).
  void add(uint32_t place) {
    uint8_t& reg = registers_[(place >> 18) & 0xFF];
    const uint32_t rest = place & 0x3FFFF;
    const auto rank = static_cast<uint8_t>(rest == 0 ? 19 : std::countl_zero(rest) - 13);
    if (rank > reg) reg = rank;
  }
  double guess() const {
    constexpr double m = 256;
    double sum = 0;
    int zeros = 0;
    for (const uint8_t reg : registers_) {
      sum += std::ldexp(1.0, -reg);
      zeros += reg == 0;
    }
    const double raw = 0.7213 / (1 + 1.079 / m) * m * m / sum;
    return raw < 2.5 * m && zeros > 0 ? m * std::log(m / zeros) : raw;
  }

 private:
  std::array<uint8_t, 256> registers_{};
};
}  // namespace

// The partitions a table spills into: kWays files (more at the top with
// workers: kTopBits bits of the places), each made when the first item
// comes to it, with the count of its items and their keys' bytes.
class UnsortedSpill::Level {
 public:
  Level(const std::string& directory, size_t buffer, int bits = 4)
      : directory_(directory), buffer_(buffer), shift_(32 - bits), parts_(size_t{1} << bits) {}
  // The partition of `place`, for an item whose key has `key_size` bytes.
  Writer& to(uint32_t place, size_t key_size) {
    Part& part = parts_[place >> shift_];
    if (!part.file) {
      part.file = std::make_unique<TempFile>(directory_);
      part.writer = std::make_unique<Writer>(*part.file, buffer_);
    }
    ++part.items;
    part.key_bytes += key_size;
    part.keys.add(place);
    return *part.writer;
  }
  void flush() {
    for (Part& part : parts_)
      if (part.writer) part.writer->flush();
  }
  // Each partition's file in turn, let go once decided.
  template <class Decide>
  bool decide_each(Decide&& decide) {
    for (Part& part : parts_) {
      if (!part.file) continue;
      part.writer.reset();
      if (!decide(*part.file)) return false;
      part.file.reset();
    }
    return true;
  }
  // Each partition that holds items, flushed and its buffer given back:
  // visit(file, items, key bytes, keys guessed) may take the file.
  template <class Visit>
  void hand_over(Visit&& visit) {
    for (Part& part : parts_) {
      if (!part.file) continue;
      part.writer->flush();
      part.writer.reset();
      visit(part.file, part.items, part.key_bytes, part.keys.guess());
    }
  }

 private:
  struct Part {
    std::unique_ptr<TempFile> file;
    std::unique_ptr<Writer> writer;
    size_t items = 0;
    size_t key_bytes = 0;
    DistinctGuess keys;
  };
  const std::string& directory_;
  size_t buffer_;
  int shift_;
  std::vector<Part> parts_;
};

// A stretch of lines let through, in input order.
struct UnsortedSpill::Stretch {
  const TempFile* file;
  int64_t begin;
  int64_t end;
};

// What one thread deciding partitions holds: the files of the lines it
// let through (`chosen` as partitions are decided, `merged` as the
// stretches of a top partition are merged into one), and the room its
// keys may take.
struct UnsortedSpill::Lane {
  Lane(const std::string& directory, size_t buffer, size_t room, size_t block_size)
      : chosen(directory),
        merged(directory),
        to_chosen(chosen, buffer),
        to_merged(merged, buffer),
        budget(room),
        block(block_size) {}
  TempFile chosen;
  TempFile merged;
  Writer to_chosen;
  Writer to_merged;
  size_t budget;
  size_t block;
  bool asks_stop = true;  // false: a worker, which looks at stopping_
  unsigned ticks = 0;
  size_t held = 0;  // the most room it took

  // A line let through: its number (less the one before it in the
  // stretch), its key's total and its size, then its bytes.
  static void emit(Writer& to, uint64_t seq, int64_t total, std::string_view line) {
    char head[3 * 10];
    char* end = put_number(head, seq - to.last);
    to.last = seq;
    end = put_number(end, static_cast<uint64_t>(total));
    end = put_number(end, line.size());
    to.put(head, static_cast<size_t>(end - head));
    to.put(line.data(), line.size());
  }
};

// A partition to decide: its file (taken from the level that made it),
// its items and their keys' bytes, its depth, the top partition it comes
// from, and the stretches its decisions left.
struct UnsortedSpill::Task {
  std::unique_ptr<TempFile> file;
  size_t items;
  size_t key_bytes;
  double keys;  // guessed
  int depth;
  size_t top;
  std::vector<Stretch> stretches;

  // What its keys take, guessed with a margin (a record and slots a key,
  // the table's first slots), at most what they could take were each item
  // a key of its own; two blocks of the arena beside. A guess too small
  // costs time (the partition splits again as it is decided), never room.
  size_t most() const {
    const double share = std::min(1.0, (keys * 1.25 + 64) / static_cast<double>(items));
    return static_cast<size_t>(share * static_cast<double>(key_bytes + items * 64)) +
           1024 * sizeof(uint64_t);
  }
  size_t block(size_t largest) const { return std::clamp<size_t>(most() / 16, 4096, largest); }
  size_t room(size_t budget, size_t largest) const {
    return std::min(budget, most() + 2 * block(largest));
  }
};

namespace {

// With workers, a partition whose keys could take more than the budget
// shared this many ways is split again first (at most this deep), so that
// as many partitions fit in the budget at once.
constexpr size_t kShares = 8;
constexpr int kDeepestShared = 3;
// How often the caller asks stop() while workers decide.
constexpr std::chrono::milliseconds kStopPoll{20};
// With workers, the top level's bits (64 partitions) where the budget
// gives each at least this buffer of a quarter of it.
constexpr int kTopBits = 6;
constexpr size_t kTopBuffers = 4 * 4096;

}  // namespace

UnsortedSpill::UnsortedSpill(const RunRules& rules, size_t budget, size_t block,
                             std::string directory, uint64_t seed, int workers)
    : rules_(rules),
      streaming_(!rules.filters_runs()),
      budget_(budget),
      block_(block),
      buffer_(std::clamp<size_t>(budget / 256, 4096, 128 << 10)),
      directory_(std::move(directory)),
      seed_(seed),
      workers_(std::max(workers, 1)) {
  // With workers, smaller partitions at the top, so that fewer are split
  // again before they share the budget; their buffers take at most a
  // quarter of it.
  const int bits = workers_ > 1 && budget_ >= kTopBuffers << kTopBits ? kTopBits : 4;
  const size_t buffer =
      workers_ > 1 ? std::clamp<size_t>(budget_ / 4 >> bits, 4096, buffer_) : buffer_;
  top_ = std::make_unique<Level>(directory_, buffer, bits);
}

UnsortedSpill::~UnsortedSpill() = default;

void UnsortedSpill::add_key(std::string_view key, uint32_t place, int64_t count) {
  Item::write_key(top_->to(place, key.size()), key, count);
}

void UnsortedSpill::add_held(uint64_t seq, std::string_view key, uint32_t place,
                             std::string_view line) {
  Item::write_line(top_->to(place, key.size()), kHeld, seq, key, line);
}

void UnsortedSpill::add_line(uint64_t seq, std::string_view key, uint32_t place,
                             std::string_view line) {
  Item::write_line(top_->to(place, key.size()), kLine, seq, key, line);
}

bool UnsortedSpill::tick(Lane& lane) {
  if (++lane.ticks < kTickLines) return false;
  lane.ticks = 0;
  return lane.asks_stop ? (*stop_)() : stopping_.load(std::memory_order_relaxed);
}

// Calls body(lane, i) for each i below `count`, on the caller's thread in
// order without workers, else on the workers, each i once its room(i)
// fits in the budget beside the most each other lane took (or none is
// busy), while the caller asks stop(). False when a stop came or a body returned false; a body's
// exception is thrown again here once every worker ended.
template <class Room, class Body>
bool UnsortedSpill::in_parallel(size_t count, Room&& room, Body&& body) {
  const size_t workers = std::min(lanes_.size(), count);
  if (workers <= 1) {
    Lane& lane = *lanes_.front();
    lane.asks_stop = true;
    for (size_t i = 0; i < count; ++i)
      if (!body(lane, i)) return false;
    return true;
  }
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0, busy = 0, running = 0;
  // The room each lane took at most: the memory its thread freed stays
  // with it (the allocator keeps it for the thread's next allocations).
  size_t held = 0;
  for (size_t i = 0; i < workers; ++i) held += lanes_[i]->held;
  // The budget less the lanes' own buffers (two writers and a reader).
  const size_t pool = budget_ - std::min(budget_ / 4, workers * 3 * buffer_);
  bool failed = false;
  std::exception_ptr error;
  auto work = [&](Lane& lane) {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] {
        return failed || next == count || busy == 0 ||
               held - lane.held + std::max(lane.held, room(next)) <= pool;
      });
      if (failed || next == count) break;
      const size_t i = next++;
      const size_t grown = std::max(lane.held, room(i));
      held += grown - lane.held;
      lane.held = grown;
      ++busy;
      lock.unlock();
      bool done = false;
      try {
        done = body(lane, i);
      } catch (...) {
        lock.lock();
        if (!error) error = std::current_exception();
        lock.unlock();
      }
      lock.lock();
      --busy;
      if (!done) {
        failed = true;
        stopping_ = true;
      }
      changed.notify_all();
    }
    --running;
    changed.notify_all();
  };
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mutex);
    for (size_t i = 0; i < workers; ++i) {
      Lane& lane = *lanes_[i];
      lane.asks_stop = false;
      try {
        threads.push_back(start_thread_without_signals([&work, &lane] { work(lane); }));
      } catch (const std::system_error&) {
        if (threads.empty()) throw;
        break;
      }
      ++running;
    }
    while (running > 0) {
      changed.wait_for(lock, kStopPoll);
      if (running == 0 || failed) continue;
      lock.unlock();
      const bool stop = (*stop_)();
      lock.lock();
      if (stop) {
        failed = true;
        stopping_ = true;
        changed.notify_all();
      }
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (error) std::rethrow_exception(error);
  return !failed;
}

bool UnsortedSpill::finish(const Stop& stop, const Write& write) {
  stop_ = &stop;
  for (int i = 0; i < workers_; ++i)
    lanes_.push_back(std::make_unique<Lane>(directory_, buffer_, budget_, block_));
  std::vector<Task> tasks;
  top_->hand_over(
      [&](std::unique_ptr<TempFile>& file, size_t items, size_t key_bytes, double keys) {
        tasks.push_back({std::move(file), items, key_bytes, keys, 1, tasks.size(), {}});
      });
  top_.reset();
  // With workers: the partitions too large to share the budget split
  // again, side by side, a level at a time.
  const size_t share =
      workers_ > 1 ? budget_ / std::min(kShares, static_cast<size_t>(workers_)) : SIZE_MAX;
  const size_t split_buffer = std::clamp<size_t>(
      budget_ / (2 * static_cast<size_t>(workers_) * (kWays + 1)), 4096, buffer_);
  for (int depth = 1; depth < kDeepestShared; ++depth) {
    std::vector<size_t> large;
    for (size_t i = 0; i < tasks.size(); ++i)
      if (tasks[i].depth == depth && tasks[i].most() > share) large.push_back(i);
    if (large.empty()) break;
    std::vector<std::vector<Task>> parts(large.size());
    const bool split = in_parallel(
        large.size(), [&](size_t) { return split_buffer * (kWays + 1); },
        [&](Lane& lane, size_t i) {
          Task& task = tasks[large[i]];
          Level deeper(directory_, split_buffer);
          const uint64_t seed = seed_at(seed_, task.depth);
          Reader reader(*task.file, 0, task.file->size(), split_buffer);
          Item item;
          uint64_t last = 0;
          while (item.read(reader, &last)) {
            if (tick(lane)) return false;
            const auto place = static_cast<uint32_t>(key_hash(item.key, seed) >> 32);
            if (item.kind == kKey)
              Item::write_key(deeper.to(place, item.key.size()), item.key,
                              static_cast<int64_t>(item.value));
            else
              Item::write_line(deeper.to(place, item.key.size()), item.kind, item.value, item.key,
                               item.line);
          }
          task.file.reset();
          deeper.hand_over(
              [&](std::unique_ptr<TempFile>& file, size_t items, size_t key_bytes, double keys) {
                parts[i].push_back(
                    {std::move(file), items, key_bytes, keys, task.depth + 1, task.top, {}});
              });
          return true;
        });
    if (!split) return false;
    for (auto& part : parts)
      for (Task& task : part) tasks.push_back(std::move(task));
    std::erase_if(tasks, [](const Task& task) { return !task.file; });
  }
  // Each partition decided; its stretches kept with it. With workers, each
  // takes the room of the largest, so that a lane that decided one may
  // decide any other in the memory it holds.
  size_t room = 0, block = 0;
  for (const Task& task : tasks) {
    room = std::max(room, task.room(budget_, block_));
    block = std::max(block, task.block(block_));
  }
  if (!in_parallel(
          tasks.size(), [&](size_t) { return room; },
          [&](Lane& lane, size_t i) {
            Task& task = tasks[i];
            if (workers_ > 1) {
              lane.budget = room;
              lane.block = block;
            }
            if (!decide(lane, *task.file, task.depth, task.stretches)) return false;
            task.file.reset();
            return true;
          }))
    return false;
  // With workers, the stretches of each top partition merged into one,
  // side by side.
  std::vector<std::vector<Stretch>> tops;
  for (Task& task : tasks) {
    if (task.top >= tops.size()) tops.resize(task.top + 1);
    tops[task.top].insert(tops[task.top].end(), task.stretches.begin(), task.stretches.end());
  }
  tasks.clear();
  std::vector<Stretch> stretches;
  if (workers_ > 1) {
    const auto buffer_of = [&](size_t from) {
      return std::clamp<size_t>(budget_ / (2 * static_cast<size_t>(workers_) * (from + 1)), 4096,
                                buffer_);
    };
    if (!in_parallel(
            tops.size(), [&](size_t i) { return buffer_of(tops[i].size()) * (tops[i].size() + 1); },
            [&](Lane& lane, size_t i) {
              if (tops[i].size() <= 1) return true;
              const int64_t first = lane.merged.size();
              lane.to_merged.last = 0;
              const bool merged = merge(lane, tops[i], buffer_of(tops[i].size()),
                                        [&](uint64_t seq, int64_t total, std::string_view line) {
                                          Lane::emit(lane.to_merged, seq, total, line);
                                        });
              if (!merged) return false;
              lane.to_merged.flush();
              tops[i] = {{&lane.merged, first, lane.merged.size()}};
              return true;
            }))
      return false;
  }
  for (const auto& top : tops) stretches.insert(stretches.end(), top.begin(), top.end());
  const size_t buffer = std::clamp<size_t>(budget_ / (stretches.size() + 1), 4096, buffer_);
  Lane& lane = *lanes_.front();
  lane.asks_stop = true;
  const bool merged =
      merge(lane, stretches, buffer, [&](uint64_t, int64_t total, std::string_view line) {
        ++written_;
        write(total, line);
      });
  // The lanes' files closed side by side: closing a file gives its blocks
  // back, which takes time.
  std::vector<std::thread> closers;
  for (size_t i = 1; i < lanes_.size(); ++i) {
    try {
      closers.push_back(start_thread_without_signals([&lane = lanes_[i]] { lane.reset(); }));
    } catch (const std::system_error&) {
      break;
    }
  }
  lanes_.front().reset();
  for (std::thread& closer : closers) closer.join();
  lanes_.clear();
  return merged;
}

// A partition's items at `depth`: a table of its keys (seeded anew, so
// that its places are not those that chose the partition). Streaming,
// each line is decided as it comes; else a first read counts and a second
// decides. Where the keys do not fit, they go on to partitions of their
// own a level deeper: streaming, the keys held with their counts and the
// items after them; else every item, read again from the start.
bool UnsortedSpill::decide(Lane& lane, TempFile& file, int depth, std::vector<Stretch>& out) {
  KeyTable keys(seed_at(seed_, depth), !streaming_, lane.block);
  std::unique_ptr<Level> deeper;
  const int64_t first = lane.chosen.size();
  lane.to_chosen.last = 0;  // a stretch of its own
  int64_t dups = 0;
  // The dups of the lines decided, told once the partition's first read
  // ends (or a stop ends it): not those counted in vain.
  bool counted_in_vain = false;
  struct Tell {
    std::atomic<int64_t>& to;
    const int64_t& dups;
    const bool& vain;
    ~Tell() {
      if (!vain) to.fetch_add(dups, std::memory_order_relaxed);
    }
  };
  auto route = [&](const Item& it, uint32_t place) {
    if (it.kind == kKey)
      Item::write_key(deeper->to(place, it.key.size()), it.key, static_cast<int64_t>(it.value));
    else
      Item::write_line(deeper->to(place, it.key.size()), it.kind, it.value, it.key, it.line);
  };
  // The items a batch at a time, the memory of their lookups asked for
  // together; each handed to `take(item, hash)`, which returns false to
  // stop. False when a stop came.
  std::array<Item, kBatch> items;
  std::array<uint64_t, kBatch> hashes;
  auto each_item = [&](auto&& take) {
    Reader reader(file, 0, file.size(), buffer_);
    uint64_t last = 0;
    for (;;) {
      size_t n = 0;
      while (n < kBatch && items[n].read_here(reader, &last)) ++n;
      if (n == 0) {
        if (!items[0].read(reader, &last)) return true;
        n = 1;
      }
      for (size_t i = 0; i < n; ++i) {
        hashes[i] = keys.hash_of(items[i].key);
        keys.prefetch_slot(hashes[i]);
      }
      for (size_t i = 0; i < n; ++i) keys.prefetch_record(hashes[i]);
      for (size_t i = 0; i < n; ++i) {
        if (tick(lane)) return false;
        if (!take(items[i], hashes[i])) return true;
      }
    }
  };
  bool went_on = false;
  {
    const Tell tell{dups_, dups, counted_in_vain};
    // The first read: counts, and streaming decides.
    went_on = each_item([&](const Item& item, uint64_t hash) {
      const uint32_t place = static_cast<uint32_t>(hash >> 32);
      if (deeper) {
        route(item, place);
        return true;
      }
      KeyTable::Ref ref = 0;
      const bool may_pass = keys.bytes_held() + keys.cost_of_add(item.key.size()) > lane.budget &&
                            keys.size() >= 2 && depth < kDeepest;
      if (!may_pass || !keys.find(item.key, hash, &ref)) {
        if (may_pass) {
          deeper = std::make_unique<Level>(directory_, buffer_);
          if (!streaming_) return false;
          keys.for_each([&](KeyTable::Ref held) {
            const std::string_view key = keys.key(held);
            Item::write_key(deeper->to(keys.place(held), key.size()), key, keys.count(held));
          });
          keys.clear();
          route(item, place);
          return true;
        }
        bool added = false;
        ref = keys.find_or_add(item.key, hash, &added);
      }
      switch (item.kind) {
        case kKey:
          keys.set_count(ref, keys.count(ref) + static_cast<int64_t>(item.value));
          if (!streaming_)
            keys.set_second(ref, keys.second(ref) + static_cast<int64_t>(item.value));
          break;
        case kHeld: break;
        case kLine: {
          const int64_t place_in_key = keys.add_one(ref);
          if (place_in_key > 1) ++dups;
          if (streaming_ && rules_.candidate(place_in_key))
            Lane::emit(lane.to_chosen, item.value, 0, item.line);
          break;
        }
      }
      return true;
    });
    // Counted in vain: every item goes a level deeper.
    counted_in_vain = went_on && deeper && !streaming_;
  }
  if (!went_on) return false;
  if (counted_in_vain) {
    keys.clear();
    Reader reader(file, 0, file.size(), buffer_);
    Item item;
    uint64_t last = 0;
    while (item.read(reader, &last)) {
      if (tick(lane)) return false;
      route(item, static_cast<uint32_t>(keys.hash_of(item.key) >> 32));
    }
  } else if (!streaming_) {
    // The second read: each line by its place and its key's total.
    const auto qualifies = [&](int64_t total) {
      return total >= rules_.min_run && total <= rules_.max_run;
    };
    const bool decided = each_item([&](const Item& item, uint64_t hash) {
      if (item.kind == kKey) return true;
      KeyTable::Ref ref = 0;
      keys.find(item.key, hash, &ref);
      const int64_t total = keys.count(ref);
      if (item.kind == kHeld ? qualifies(total)
                             : rules_.candidate(keys.add_one_second(ref)) && qualifies(total))
        Lane::emit(lane.to_chosen, item.value, total, item.line);
      return true;
    });
    if (!decided) return false;
  }
  lane.to_chosen.flush();
  if (lane.chosen.size() > first) out.push_back({&lane.chosen, first, lane.chosen.size()});
  if (!deeper) return true;
  keys.clear();
  deeper->flush();
  return deeper->decide_each([&](TempFile& part) { return decide(lane, part, depth + 1, out); });
}

// Stretches of lines let through, each in input order, merged by their
// numbers: to(seq, total, line) for each in turn. False when a stop came.
template <class To>
bool UnsortedSpill::merge(Lane& lane, const std::vector<Stretch>& from, size_t buffer, To&& to) {
  struct Cursor {
    Reader reader;
    uint64_t seq = 0;
    int64_t total = 0;
    std::string_view line;
    bool next() {
      const std::string_view head = reader.look(3 * 10);
      const char* p = head.data();
      const char* const end = p + head.size();
      uint64_t delta = 0, count = 0, size = 0;
      if (!get_number(p, end, &delta) || !get_number(p, end, &count) || !get_number(p, end, &size))
        return false;
      const size_t head_size = static_cast<size_t>(p - head.data());
      const char* bytes = reader.take(head_size + size);
      if (bytes == nullptr) return false;
      seq += delta;
      total = static_cast<int64_t>(count);
      line = std::string_view(bytes + head_size, size);
      return true;
    }
  };
  // A tree of the cursors' next numbers: each node the leaf below it with
  // the lowest, played again from the leaf up once its cursor moves on.
  std::vector<std::unique_ptr<Cursor>> cursors;
  const size_t leaves = std::bit_ceil(std::max<size_t>(from.size(), 1));
  constexpr uint64_t kDone = UINT64_MAX;
  std::vector<uint64_t> next(leaves, kDone);
  std::vector<uint32_t> tree(2 * leaves);
  for (const Stretch& stretch : from) {
    cursors.push_back(std::make_unique<Cursor>(
        Cursor{Reader(*stretch.file, stretch.begin, stretch.end, buffer), 0, 0, {}}));
    if (cursors.back()->next()) next[cursors.size() - 1] = cursors.back()->seq;
  }
  const auto play = [&](size_t node) {
    const uint32_t left = tree[2 * node], right = tree[2 * node + 1];
    tree[node] = next[left] <= next[right] ? left : right;
  };
  for (size_t i = 0; i < leaves; ++i) tree[leaves + i] = static_cast<uint32_t>(i);
  for (size_t node = leaves - 1; node >= 1; --node) play(node);
  for (;;) {
    const uint32_t at = tree[1];
    if (next[at] == kDone) break;
    if (tick(lane)) return false;
    Cursor& cursor = *cursors[at];
    to(cursor.seq, cursor.total, cursor.line);
    next[at] = cursor.next() ? cursor.seq : kDone;
    for (size_t node = (leaves + at) / 2; node >= 1; node /= 2) play(node);
  }
  return true;
}

}  // namespace siftone
