#include "driver/unsorted_spill.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

#include "group/key_table.h"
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

// The partitions a table spills into: kWays files, each made when the
// first item comes to it.
class UnsortedSpill::Level {
 public:
  Level(const std::string& directory, size_t buffer) : directory_(directory), buffer_(buffer) {}
  Writer& to(uint32_t place) {
    Part& part = parts_[place >> 28];
    if (!part.file) {
      part.file = std::make_unique<TempFile>(directory_);
      part.writer = std::make_unique<Writer>(*part.file, buffer_);
    }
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

 private:
  struct Part {
    std::unique_ptr<TempFile> file;
    std::unique_ptr<Writer> writer;
  };
  const std::string& directory_;
  size_t buffer_;
  std::array<Part, kWays> parts_;
};

UnsortedSpill::UnsortedSpill(const RunRules& rules, size_t budget, size_t block,
                             std::string directory, uint64_t seed)
    : rules_(rules),
      streaming_(!rules.filters_runs()),
      budget_(budget),
      block_(block),
      buffer_(std::clamp<size_t>(budget / 256, 4096, 128 << 10)),
      directory_(std::move(directory)),
      seed_(seed),
      top_(std::make_unique<Level>(directory_, buffer_)) {}

UnsortedSpill::~UnsortedSpill() = default;

void UnsortedSpill::add_key(std::string_view key, uint32_t place, int64_t count) {
  Item::write_key(top_->to(place), key, count);
}

void UnsortedSpill::add_held(uint64_t seq, std::string_view key, uint32_t place,
                             std::string_view line) {
  Item::write_line(top_->to(place), kHeld, seq, key, line);
}

void UnsortedSpill::add_line(uint64_t seq, std::string_view key, uint32_t place,
                             std::string_view line) {
  Item::write_line(top_->to(place), kLine, seq, key, line);
}

bool UnsortedSpill::tick() {
  if (++ticks_ < kTickLines) return false;
  ticks_ = 0;
  return (*stop_)();
}

// A line let through: its number (less the one before it in the
// stretch), its key's total and its size, then its bytes.
void UnsortedSpill::emit(uint64_t seq, int64_t total, std::string_view line) {
  char head[3 * 10];
  char* end = put_number(head, seq - chosen_writer_->last);
  chosen_writer_->last = seq;
  end = put_number(end, static_cast<uint64_t>(total));
  end = put_number(end, line.size());
  chosen_writer_->put(head, static_cast<size_t>(end - head));
  chosen_writer_->put(line.data(), line.size());
}

bool UnsortedSpill::finish(const Stop& stop, const Write& write) {
  stop_ = &stop;
  top_->flush();
  chosen_ = std::make_unique<TempFile>(directory_);
  chosen_writer_ = std::make_unique<Writer>(*chosen_, buffer_);
  if (!top_->decide_each([&](TempFile& file) { return decide(file, 1); })) return false;
  top_.reset();
  chosen_writer_->flush();
  const bool merged = merge(write);
  chosen_writer_.reset();
  chosen_.reset();
  return merged;
}

// A partition's items at `depth`: a table of its keys (seeded anew, so
// that its places are not those that chose the partition). Streaming,
// each line is decided as it comes; else a first read counts and a second
// decides. Where the keys do not fit, they go on to partitions of their
// own a level deeper: streaming, the keys held with their counts and the
// items after them; else every item, read again from the start.
bool UnsortedSpill::decide(TempFile& file, int depth) {
  KeyTable keys(seed_at(seed_, depth), !streaming_, block_);
  std::unique_ptr<Level> deeper;
  const int64_t first = chosen_->size();
  chosen_writer_->last = 0;  // a stretch of its own
  int64_t dups = 0;
  auto route = [&](const Item& it, uint32_t place) {
    if (it.kind == kKey)
      Item::write_key(deeper->to(place), it.key, static_cast<int64_t>(it.value));
    else
      Item::write_line(deeper->to(place), it.kind, it.value, it.key, it.line);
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
        if (tick()) return false;
        if (!take(items[i], hashes[i])) return true;
      }
    }
  };
  // The first read: counts, and streaming decides.
  const bool went_on = each_item([&](const Item& item, uint64_t hash) {
    const uint32_t place = static_cast<uint32_t>(hash >> 32);
    if (deeper) {
      route(item, place);
      return true;
    }
    KeyTable::Ref ref = 0;
    const bool may_pass = keys.bytes_held() + keys.cost_of_add(item.key.size()) > budget_ &&
                          keys.size() >= 2 && depth < kDeepest;
    if (!may_pass || !keys.find(item.key, hash, &ref)) {
      if (may_pass) {
        deeper = std::make_unique<Level>(directory_, buffer_);
        if (!streaming_) return false;
        keys.for_each([&](KeyTable::Ref held) {
          Item::write_key(deeper->to(keys.place(held)), keys.key(held), keys.count(held));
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
        if (!streaming_) keys.set_second(ref, keys.second(ref) + static_cast<int64_t>(item.value));
        break;
      case kHeld: break;
      case kLine: {
        const int64_t place_in_key = keys.add_one(ref);
        if (place_in_key > 1) {
          ++dups;
          ++dups_;
        }
        if (streaming_ && rules_.candidate(place_in_key)) emit(item.value, 0, item.line);
        break;
      }
    }
    return true;
  });
  if (!went_on) return false;
  if (deeper && !streaming_) {
    // Counted in vain: every item goes a level deeper.
    dups_ -= dups;
    keys.clear();
    Reader reader(file, 0, file.size(), buffer_);
    Item item;
    uint64_t last = 0;
    while (item.read(reader, &last)) {
      if (tick()) return false;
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
        emit(item.value, total, item.line);
      return true;
    });
    if (!decided) return false;
  }
  chosen_writer_->flush();
  if (chosen_->size() > first) stretches_.emplace_back(first, chosen_->size());
  if (!deeper) return true;
  keys.clear();
  deeper->flush();
  return deeper->decide_each([&](TempFile& part) { return decide(part, depth + 1); });
}

// The stretches of the lines let through, each in input order, merged by
// their numbers.
bool UnsortedSpill::merge(const Write& write) {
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
  const size_t buffer = std::clamp<size_t>(budget_ / (stretches_.size() + 1), 4096, buffer_);
  std::vector<std::unique_ptr<Cursor>> cursors;
  using Entry = std::pair<uint64_t, size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> order;
  for (const auto& [begin, end] : stretches_) {
    cursors.push_back(
        std::make_unique<Cursor>(Cursor{Reader(*chosen_, begin, end, buffer), 0, 0, {}}));
    if (cursors.back()->next()) order.emplace(cursors.back()->seq, cursors.size() - 1);
  }
  while (!order.empty()) {
    if (tick()) return false;
    const size_t at = order.top().second;
    order.pop();
    Cursor& cursor = *cursors[at];
    ++written_;
    write(cursor.total, cursor.line);
    if (cursor.next()) order.emplace(cursor.seq, at);
  }
  return true;
}

}  // namespace siftone
