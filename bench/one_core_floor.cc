// The floors of the one pass's jobs on one core: only the work no program doing the job
// can leave out, with no switch, no console, no key and no other text
// mode. Reads the input in large blocks, finds every line end, cuts the
// key of each line it keeps and compares it with the previous one where
// it stands, and writes the kept lines (a stretch of lines that stand as
// they are written in one copy) through a large buffer with one write per
// buffer. The inputs are the generated ones: CR LF lines for the DOS jobs
// (each block looked through for a NUL byte and the end-of-file mark, as
// DOS text asks, but no lone CR or line feed of a line looked for), LF
// lines for the LF job.
//
//   siftone_one_core_floor dos-q INPUT OUTPUT        the first of each run, keys of the first
//                                   100 bytes, trailing blanks removed
//   siftone_one_core_floor dos-q-masks INPUT OUTPUT  the same, the line ends from bit masks
//                                   (the floor of a job is the faster form)
//   siftone_one_core_floor dos-q-mapped INPUT OUTPUT  the same with the input
//                                   mapped, not read: no copy of it
//   siftone_one_core_floor lf-count INPUT OUTPUT     each run's first line after its count as
//                                   uniq -c writes it, whole-line keys, and
//                                   the runs whose key sorts below the one
//                                   before counted (Linux text reports them)
//   siftone_one_core_floor lf-count-masks INPUT OUTPUT  the same, the line ends from bit masks
//   siftone_one_core_floor dos-in WORD INPUT OUTPUT  dos-q of the lines holding WORD: the
//                                   word searched over the whole buffer,
//                                   only the lines that hold it cut, the
//                                   records counted by their line ends
//   siftone_one_core_floor dos-in-i WORD INPUT OUTPUT  the same, ASCII letters in either case
//
// Prints the records read and the lines written.
#include <emmintrin.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kBlock = 256 * 1024;
constexpr size_t kOut = 512 * 1024;
constexpr size_t kKey = 100;

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

class Output {
 public:
  explicit Output(int fd) : fd_(fd), buffer_(kOut + kBlock) {}
  void add(const char* data, size_t size) {
    if (fill_ + size > kOut) flush();
    if (size > kOut) {
      write_all(data, size);
      return;
    }
    std::memcpy(buffer_.data() + fill_, data, size);
    fill_ += size;
  }
  void flush() {
    write_all(buffer_.data(), fill_);
    fill_ = 0;
  }

 private:
  void write_all(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t done = ::write(fd_, data, size);
      if (done < 0) fail("write");
      data += done;
      size -= static_cast<size_t>(done);
    }
  }
  int fd_;
  std::vector<char> buffer_;
  size_t fill_ = 0;
};

// The input a block at a time, the bytes of a line cut by a block's end
// moved to the front first.
class Input {
 public:
  // `dos`: each block is looked through for the NUL bytes that DOS text
  // drops and the Ctrl-Z that ends it (an input that holds one is not
  // this floor's: it stops).
  Input(int fd, bool dos) : fd_(fd), dos_(dos), buffer_(2 * kBlock + 64) {}
  // Reads more after the bytes from `keep` on; false at the end.
  bool more(size_t keep) {
    const size_t kept = end_ - keep;
    if (kept + kBlock > buffer_.size()) buffer_.resize(kept + kBlock + 64);
    std::memmove(buffer_.data(), buffer_.data() + keep, kept);
    end_ = kept;
    const ssize_t got = ::read(fd_, buffer_.data() + end_, kBlock);
    if (got < 0) fail("read");
    if (dos_ && (std::memchr(buffer_.data() + end_, '\x1a', static_cast<size_t>(got)) != nullptr ||
                 std::memchr(buffer_.data() + end_, 0, static_cast<size_t>(got)) != nullptr)) {
      std::fprintf(stderr, "siftone_one_core_floor: a NUL or a Ctrl-Z in the input\n");
      std::exit(1);
    }
    end_ += static_cast<size_t>(got);
    return got > 0;
  }
  char* data() { return buffer_.data(); }
  size_t end() const { return end_; }

 private:
  int fd_;
  bool dos_;
  std::vector<char> buffer_;
  size_t end_ = 0;
};

// The previous kept key, where it stands or copied before its block moves.
struct PreviousKey {
  const char* at = nullptr;
  size_t size = SIZE_MAX;
  std::string held;
  bool same(const char* key, size_t n) const { return n == size && std::memcmp(key, at, n) == 0; }
  void keep() {
    if (at == nullptr || at == held.data()) return;
    held.assign(at, size);
    at = held.data();
  }
};

// Kept lines: a line that stands as it is written joins the stretch
// before it; a trimmed one is copied with its line end.
struct Stretches {
  Output& out;
  const char* from = nullptr;
  const char* to = nullptr;
  void add(const char* line, size_t size, const char* next, bool as_is, std::string_view end) {
    if (as_is && line == to) {
      to = next;
      return;
    }
    close();
    if (as_is) {
      from = line;
      to = next;
      return;
    }
    out.add(line, size);
    out.add(end.data(), end.size());
  }
  void close() {
    if (from != to) out.add(from, static_cast<size_t>(to - from));
    from = to = nullptr;
  }
};

struct Counts {
  int64_t records = 0, written = 0, runs_back = 0;
};

// One CR LF line [line, cr): trimmed, keyed, kept when its key is new.
inline void dos_line(char* line, char* cr, PreviousKey& previous, Stretches& stretches,
                     Counts& counts) {
  size_t size = static_cast<size_t>(cr - line);
  const size_t whole = size;
  while (size > 0 && line[size - 1] == ' ') --size;
  const size_t key = std::min(size, kKey);
  if (previous.same(line, key)) return;
  previous.at = line;
  previous.size = key;
  ++counts.written;
  stretches.add(line, size, cr + 2, size == whole, "\r\n");
}

// Bit i set: byte i of the 64 at p is a CR.
inline uint64_t cr_mask(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r');
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i)
    mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), cr))))
            << (16 * i);
  return mask;
}

// The line ends found by memchr one line at a time, or (`masks`) from bit
// masks of 64 bytes at a time, as the line reader finds them: the floor is
// the faster of the two on each input.
Counts dos_q(int in, Output& out, bool masks) {
  Input input(in, true);
  PreviousKey previous;
  Stretches stretches{out};
  Counts counts;
  size_t pos = 0;
  while (input.more(pos)) {
    pos = 0;
    char* base = input.data();
    const size_t end = input.end();
    if (masks) {
      size_t chunk = 0;
      for (; chunk + 64 <= end; chunk += 64) {
        for (uint64_t mask = cr_mask(base + chunk); mask != 0; mask &= mask - 1) {
          char* cr = base + chunk + static_cast<size_t>(__builtin_ctzll(mask));
          if (cr + 1 >= base + end) break;
          ++counts.records;
          dos_line(base + pos, cr, previous, stretches, counts);
          pos = static_cast<size_t>(cr - base) + 2;
        }
      }
      // The last bytes of the block: as below.
    }
    for (;;) {
      char* cr = static_cast<char*>(std::memchr(base + pos, '\r', end - pos));
      if (cr == nullptr || cr + 1 >= base + end) break;
      ++counts.records;
      dos_line(base + pos, cr, previous, stretches, counts);
      pos = static_cast<size_t>(cr - base) + 2;
    }
    stretches.close();
    previous.keep();
  }
  return counts;
}

// dos_q from bit masks with the whole input mapped (MAP_POPULATE) instead
// of read into a buffer: no copy of the input, its pages asked for at once.
Counts dos_q_mapped(int in, Output& out) {
  struct stat status;
  if (fstat(in, &status) != 0) fail("fstat");
  const size_t end = static_cast<size_t>(status.st_size);
  Counts counts;
  if (end == 0) return counts;
  void* mapped = mmap(nullptr, end, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
  if (mapped == MAP_FAILED) fail("mmap");
  // Read only (a writable private map copies each page it brings in);
  // nothing here writes through `base`.
  char* base = static_cast<char*>(mapped);
  if (std::memchr(base, '\x1a', end) != nullptr || std::memchr(base, 0, end) != nullptr) {
    std::fprintf(stderr, "siftone_one_core_floor: a NUL or a Ctrl-Z in the input\n");
    std::exit(1);
  }
  PreviousKey previous;
  Stretches stretches{out};
  size_t pos = 0, chunk = 0;
  for (; chunk + 64 <= end; chunk += 64) {
    for (uint64_t mask = cr_mask(base + chunk); mask != 0; mask &= mask - 1) {
      char* cr = base + chunk + static_cast<size_t>(__builtin_ctzll(mask));
      if (cr + 1 >= base + end) break;
      ++counts.records;
      dos_line(base + pos, cr, previous, stretches, counts);
      pos = static_cast<size_t>(cr - base) + 2;
    }
  }
  for (;;) {
    char* cr = static_cast<char*>(std::memchr(base + pos, '\r', end - pos));
    if (cr == nullptr || cr + 1 >= base + end) break;
    ++counts.records;
    dos_line(base + pos, cr, previous, stretches, counts);
    pos = static_cast<size_t>(cr - base) + 2;
  }
  stretches.close();
  return counts;
}

// Where the word (of two bytes or more) stands among `size` bytes at `p`,
// or nullptr: 16 positions at a time, those whose first and last bytes are
// the word's (either case of a letter under `any_case`), then a compare.
const char* find(const char* p, size_t size, std::string_view word, bool any_case) {
  const size_t n = word.size();
  if (size < n) return nullptr;
  const auto either = [any_case](char c, bool upper) {
    return _mm_set1_epi8(static_cast<char>(any_case && upper ? std::toupper(c) : std::tolower(c)));
  };
  const char first = any_case ? static_cast<char>(std::tolower(word[0])) : word[0];
  const char last = any_case ? static_cast<char>(std::tolower(word[n - 1])) : word[n - 1];
  const __m128i first_a = any_case ? either(word[0], false) : _mm_set1_epi8(first);
  const __m128i first_b = any_case ? either(word[0], true) : first_a;
  const __m128i last_a = any_case ? either(word[n - 1], false) : _mm_set1_epi8(last);
  const __m128i last_b = any_case ? either(word[n - 1], true) : last_a;
  const auto same = [&](const char* at) {
    return any_case ? strncasecmp(at, word.data(), n) == 0 : std::memcmp(at, word.data(), n) == 0;
  };
  const size_t positions = size - n + 1;
  size_t at = 0;
  for (; at + 16 <= positions; at += 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + n - 1));
    const __m128i head_hit =
        _mm_or_si128(_mm_cmpeq_epi8(head, first_a), _mm_cmpeq_epi8(head, first_b));
    const __m128i tail_hit =
        _mm_or_si128(_mm_cmpeq_epi8(tail, last_a), _mm_cmpeq_epi8(tail, last_b));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(head_hit, tail_hit)));
    while (mask != 0) {
      const size_t hit = at + static_cast<size_t>(__builtin_ctz(mask));
      if (same(p + hit)) return p + hit;
      mask &= mask - 1;
    }
  }
  for (; at < positions; ++at)
    if (same(p + at)) return p + at;
  return nullptr;
}

// The CRs among `size` bytes at `p`: 16 at a time, each counted in its
// byte's counter, the counters summed every 255 steps.
int64_t line_ends(const char* p, size_t size) {
  const __m128i cr = _mm_set1_epi8('\r');
  int64_t count = 0;
  size_t at = 0;
  while (at + 16 <= size) {
    const size_t steps = std::min<size_t>((size - at) / 16, 255);
    __m128i counts = _mm_setzero_si128();
    for (size_t i = 0; i < steps; ++i, at += 16)
      counts = _mm_sub_epi8(
          counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), cr));
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
  }
  for (; at < size; ++at) count += p[at] == '\r';
  return count;
}

Counts dos_in(int in, Output& out, std::string_view word, bool any_case) {
  Input input(in, true);
  PreviousKey previous;
  Stretches stretches{out};
  Counts counts;
  size_t pos = 0;
  while (input.more(pos)) {
    char* base = input.data();
    const size_t end = input.end();
    // The whole lines of the block: up to its last CR LF.
    size_t whole = end;
    while (whole >= 2 && !(base[whole - 2] == '\r' && base[whole - 1] == '\n')) --whole;
    if (whole < 2) whole = 0;
    counts.records += line_ends(base, whole);
    pos = 0;
    while (pos < whole) {
      const char* hit = find(base + pos, whole - pos, word, any_case);
      if (hit == nullptr) break;
      // The line around it.
      size_t start = static_cast<size_t>(hit - base);
      while (start > pos && base[start - 1] != '\n') --start;
      char* cr = static_cast<char*>(std::memchr(base + start, '\r', whole - start));
      dos_line(base + start, cr, previous, stretches, counts);
      pos = static_cast<size_t>(cr - base) + 2;
    }
    pos = whole;
    stretches.close();
    previous.keep();
  }
  return counts;
}

// "%7d " before the line, as uniq -c writes the count.
void write_counted(Output& out, int64_t count, const char* line, size_t size) {
  char room[24];
  size_t at = sizeof room;
  room[--at] = ' ';
  do {
    room[--at] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count != 0);
  while (sizeof room - at < 8) room[--at] = ' ';
  out.add(room + at, sizeof room - at);
  out.add(line, size);
  out.add("\n", 1);
}

Counts lf_count(int in, Output& out, bool masks) {
  Input input(in, false);
  PreviousKey previous;
  Counts counts;
  int64_t run = 0;
  size_t pos = 0;
  while (input.more(pos)) {
    pos = 0;
    char* base = input.data();
    const size_t end = input.end();
    const auto line = [&](char* lf) {
      ++counts.records;
      const char* start = base + pos;
      const size_t size = static_cast<size_t>(lf - start);
      if (previous.same(start, size)) {
        ++run;
      } else {
        // Linux text reports the runs whose key sorts below the one
        // before: one comparison of the keys for each new run.
        if (previous.at != nullptr) {
          const int order = std::memcmp(previous.at, start, std::min(previous.size, size));
          counts.runs_back += order > 0 || (order == 0 && previous.size > size);
        }
        if (run > 0) write_counted(out, run, previous.at, previous.size);
        counts.written += run > 0;
        previous.at = start;
        previous.size = size;
        run = 1;
      }
      pos = static_cast<size_t>(lf - base) + 1;
    };
    if (masks) {
      const __m128i lf = _mm_set1_epi8('\n');
      for (size_t chunk = 0; chunk + 64 <= end; chunk += 64) {
        uint64_t mask = 0;
        for (int i = 0; i < 4; ++i)
          mask |=
              static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + chunk + 16 * i)), lf))))
              << (16 * i);
        for (; mask != 0; mask &= mask - 1)
          line(base + chunk + static_cast<size_t>(__builtin_ctzll(mask)));
      }
    }
    while (char* lf = static_cast<char*>(std::memchr(base + pos, '\n', end - pos))) line(lf);
    previous.keep();
  }
  if (run > 0) {
    write_counted(out, run, previous.at, previous.size);
    ++counts.written;
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string job = argc > 1 ? argv[1] : "";
  const bool searches = job == "dos-in" || job == "dos-in-i";
  if (argc != (searches ? 5 : 4) ||
      !(searches || job == "dos-q" || job == "dos-q-masks" || job == "dos-q-mapped" ||
        job == "lf-count" || job == "lf-count-masks")) {
    std::fprintf(
        stderr,
        "usage: siftone_one_core_floor dos-q|dos-q-masks|dos-q-mapped|lf-count|lf-count-masks "
        "INPUT OUTPUT\n"
        "       siftone_one_core_floor dos-in|dos-in-i WORD INPUT OUTPUT\n");
    return 2;
  }
  const int first = searches ? 3 : 2;
  const int in = ::open(argv[first], O_RDONLY);
  if (in < 0) fail(argv[first]);
  const int out_fd = ::open(argv[first + 1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out_fd < 0) fail(argv[first + 1]);
  Output out(out_fd);
  Counts counts;
  if (job == "dos-q" || job == "dos-q-masks")
    counts = dos_q(in, out, job == "dos-q-masks");
  else if (job == "dos-q-mapped")
    counts = dos_q_mapped(in, out);
  else if (job == "lf-count" || job == "lf-count-masks")
    counts = lf_count(in, out, job == "lf-count-masks");
  else
    counts = dos_in(in, out, argv[2], job == "dos-in-i");
  out.flush();
  if (::close(out_fd) != 0) fail("close");
  std::printf("%lld records, %lld written, %lld runs back\n",
              static_cast<long long>(counts.records), static_cast<long long>(counts.written),
              static_cast<long long>(counts.runs_back));
  return 0;
}
