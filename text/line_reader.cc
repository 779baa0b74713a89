#include "text/line_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/fatal_error.h"
#include "base/helpers.h"

namespace siftone {

namespace {

constexpr size_t kReadAlignment = 64;

}  // namespace

LineReader::LineReader(ByteSource& source, size_t block_size, TextMode mode)
    : source_(&source), block_(std::max<size_t>(block_size, 1)), buffer_(2 * block_), mode_(mode) {}

LineReader::~LineReader() = default;

LineReader::Buffer::Buffer(size_t size)
    // Not cleared: no byte is looked at before it is read into, but the
    // padding after the text, which each read clears (fill).
    : data_(static_cast<char*>(std::malloc(size))), size_(size) {
  if (data_ == nullptr) throw std::bad_alloc();
}

LineReader::Buffer::~Buffer() { std::free(data_); }

void LineReader::Buffer::grow(size_t size) {
  void* grown = std::realloc(data_, size);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  size_ = size;
}

void LineReader::fill(size_t* scan) {
  // After the bytes read, kPadded more stay in the buffer: every line is
  // padded (they may be moved to the front below, by less than
  // kReadAlignment).
  const size_t kept = end_ - pos_;
  const size_t room = kept + block_ + kReadAlignment + kPadded;
  if (buffer_.size() < room) {
    try {
      buffer_.grow(std::max(buffer_.size() * 2, room));
    } catch (const std::bad_alloc&) {
      throw FatalError{texts::kOutOfStringSpace, location::kFiles, location::kLineMemory};
    }
  }
  // The unread bytes go to the front, placed so that the read lands on a
  // 64-byte boundary: the kernel copies to an aligned address several times
  // faster. A long line that already stands at the front stays where it is,
  // so that growing it costs no repeated moves.
  if (pos_ >= kReadAlignment || kept < 4096) {
    const uintptr_t after = reinterpret_cast<uintptr_t>(buffer_.data()) + kept;
    const size_t start = (kReadAlignment - after % kReadAlignment) % kReadAlignment;
    if (start != pos_) {
      std::memmove(buffer_.data() + start, buffer_.data() + pos_, kept);
      *scan = *scan - pos_ + start;
      pos_ = start;
      end_ = start + kept;
    }
  }
  char* block = buffer_.data() + end_;
  const BlockRead read = source_->read(block, block_);
  if (read.stopped) {
    stopped_ = true;
    return;
  }
  if (read.size == 0) {
    eof_ = true;
    return;
  }
  const int64_t before = read_before_;
  read_before_ += static_cast<int64_t>(read.size);
  if (mode_ != TextMode::kDos) {
    end_ += read.size;  // Linux text and NUL-ended records: every byte is part of the text
  } else {
    size_t mark = read.size;
    end_ += dos_text_of_block(block, read.size, &eof_, &mark);
    if (mark < read.size) end_mark_ = {before + static_cast<int64_t>(mark), mark + 1 < read.size};
  }
  // The padding after the text: bytes of the buffer's new room have not
  // been written yet.
  std::memset(buffer_.data() + end_, 0, kPadded);
}

TextMode LineReader::decide_text_mode(TextMode without_line_end) {
  // The block is read as Linux text reads it, every byte kept; DOS text
  // then takes its text out of it in place.
  const TextMode made_with = mode_;
  mode_ = TextMode::kLinux;
  size_t scan = pos_;
  fill(&scan);
  if (stopped_) {
    mode_ = made_with;
    return mode_;
  }
  mode_ = text_mode_of(std::string_view(buffer_.data() + pos_, end_ - pos_), without_line_end);
  if (mode_ == TextMode::kDos && end_ > pos_) {
    char* block = buffer_.data() + pos_;
    const size_t size = end_ - pos_;
    size_t mark = size;
    end_ = pos_ + dos_text_of_block(block, size, &eof_, &mark);
    if (mark < size) end_mark_ = {static_cast<int64_t>(mark), mark + 1 < size};
    std::memset(buffer_.data() + end_, 0, kPadded);
  }
  if (mode_ == TextMode::kDos) {
    resync<TextMode::kDos>();
  } else {
    resync<TextMode::kLinux>();
  }
  return mode_;
}

// Every mode: the bytes from pos_ to end_ hold no line end. At the end of
// the input they are the last line (when there are any); before it, more
// are read, and the scan goes on at *scan (unless the read was stopped:
// kNone).
LineReader::Tail LineReader::past_last_line_end(std::string_view* line, size_t* scan) {
  if (eof_) {
    if (pos_ == end_) return Tail::kNone;
    *line = std::string_view(buffer_.data() + pos_, end_ - pos_);
    pos_ = end_;
    return Tail::kLine;
  }
  fill(scan);
  return stopped_ ? Tail::kNone : Tail::kMore;
}

bool LineReader::next_dos_line(std::string_view* line) {
  stopped_ = false;
  size_t scan = pos_;
  for (;;) {
    if (skip_line_feed_) {
      if (pos_ < end_) {
        if (buffer_[pos_] == '\n') ++pos_;
        skip_line_feed_ = false;
        scan = pos_;
      } else if (eof_) {
        skip_line_feed_ = false;
      } else {
        fill(&scan);
        if (stopped_) return false;
        continue;
      }
    }
    const char* base = buffer_.data();
    while (scan < end_) {
      const char* cr = static_cast<const char*>(std::memchr(base + scan, '\r', end_ - scan));
      if (cr == nullptr) break;
      size_t at = static_cast<size_t>(cr - base);
      if (at > pos_ && base[at - 1] == '\n') {  // a CR after an ordinary LF is ordinary too
        scan = at + 1;
        continue;
      }
      *line = std::string_view(base + pos_, at - pos_);
      pos_ = at + 1;
      if (pos_ < end_) {
        if (base[pos_] == '\n') ++pos_;
      } else {
        skip_line_feed_ = true;
      }
      return true;
    }
    scan = end_;
    const Tail tail = past_last_line_end(line, &scan);
    if (tail != Tail::kMore) return tail == Tail::kLine;
  }
}

namespace {

#if defined(__SSE2__)
// The sum of the 16 byte counters of `counts`, each at most 255.
int64_t sum_of(__m128i counts) {
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}
#endif

// The bytes equal to `byte` among `size` at `p`: 16 at a time, each
// counted in its byte's counter, the counters summed every 255 steps.
int64_t count_bytes(const char* p, size_t size, char byte) {
  int64_t count = 0;
  size_t at = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (size_t blocks = size / 16; blocks > 0;) {
    const size_t steps = std::min<size_t>(blocks, 255);
    blocks -= steps;
    __m128i counts = _mm_setzero_si128();
    for (const char* const stop = p + at + 16 * steps; p + at < stop; at += 16)
      counts = _mm_sub_epi8(
          counts,
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), wanted));
    count += sum_of(counts);
  }
#endif
  for (; at < size; ++at) count += p[at] == byte;
  return count;
}

// DOS text, `size` bytes at `p` that begin a line: where the first line
// feed that does not come right after a CR stands (size when none does),
// and the CRs before it, in *crs.
size_t dos_clean_size(const char* p, size_t size, int64_t* crs) {
  int64_t count = 0;
  size_t at = 0;
  // One byte at a time from `from` on: the first such line feed.
  const auto bytewise = [&](size_t from) {
    for (at = from; at < size; ++at) {
      if (p[at] == '\n' && (at == 0 || p[at - 1] != '\r')) break;
      count += p[at] == '\r';
    }
    *crs = count;
    return at;
  };
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  __m128i before = _mm_setzero_si128();  // the CRs of the 16 bytes before
  for (size_t blocks = size / 16; blocks > 0;) {
    const size_t steps = std::min<size_t>(blocks, 255);
    blocks -= steps;
    const size_t window = at;
    __m128i counts = _mm_setzero_si128(), other_lf = _mm_setzero_si128();
    for (const char* const stop = p + at + 16 * steps; p + at < stop; at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i crs_here = _mm_cmpeq_epi8(bytes, cr);
      const __m128i after_cr =
          _mm_or_si128(_mm_slli_si128(crs_here, 1), _mm_srli_si128(before, 15));
      other_lf = _mm_or_si128(other_lf, _mm_andnot_si128(after_cr, _mm_cmpeq_epi8(bytes, lf)));
      counts = _mm_sub_epi8(counts, crs_here);
      before = crs_here;
    }
    if (_mm_movemask_epi8(other_lf) != 0) return bytewise(window);
    count += sum_of(counts);
  }
#endif
  return bytewise(at);
}

}  // namespace

LineReader::WholeLines LineReader::whole_lines() const {
  if (stopped_ || pos_ >= end_) return {};
  const char* p = buffer_.data() + pos_;
  const size_t size = end_ - pos_;
  if (mode_ != TextMode::kDos) {
    const char end = line_end_byte(mode_);
    const void* last = memrchr(p, end, size);
    if (last == nullptr) return {};
    const size_t bytes = static_cast<size_t>(static_cast<const char*>(last) - p) + 1;
    return {{p, bytes}, count_bytes(p, bytes, end)};
  }
  // DOS text: after the first line, and not where a CR that ended the
  // buffer may be followed by its line feed. Each CR ends a line, and a
  // line feed right after one belongs to its line end; a stretch that
  // holds another line feed is not taken (its lines come one by one). The
  // last byte is left out, so that the byte after each CR taken is known.
  if (!started_ || skip_line_feed_ || size < 2) return {};
  const void* last = memrchr(p, '\r', size - 1);
  if (last == nullptr) return {};
  size_t bytes = static_cast<size_t>(static_cast<const char*>(last) - p) + 1;
  if (p[bytes] == '\n') ++bytes;
  int64_t records = 0;
  const size_t clean = dos_clean_size(p, bytes, &records);
  if (clean < bytes) {
    // Up to the end of the line before the one that holds the line feed.
    last = memrchr(p, '\r', clean);
    if (last == nullptr) return {};
    bytes = static_cast<size_t>(static_cast<const char*>(last) - p) + 1;
    if (p[bytes] == '\n') ++bytes;
  }
  return {{p, bytes}, records};
}

void LineReader::skip_whole_lines(const WholeLines& whole) {
  if (whole.records == 0) return;
  pos_ = static_cast<size_t>(whole.bytes.data() + whole.bytes.size() - buffer_.data());
  switch (mode_) {
    case TextMode::kLinux: resync<TextMode::kLinux>(); break;
    case TextMode::kNul: resync<TextMode::kNul>(); break;
    default: resync<TextMode::kDos>(); break;
  }
}

std::string_view LineReader::line_at(const WholeLines& whole, const char* at,
                                     const char** next) const {
  const char* begin = whole.bytes.data();
  const char* end = begin + whole.bytes.size();
  const char end_byte = line_end_byte(mode_);
  const size_t before = static_cast<size_t>(at - begin);
  const char* start = begin;
  if (const void* last = memrchr(begin, end_byte, before)) {
    start = static_cast<const char*>(last) + 1;
    if (mode_ == TextMode::kDos && *start == '\n') ++start;
  }
  const char* line_end =
      static_cast<const char*>(std::memchr(at, end_byte, static_cast<size_t>(end - at)));
  if (mode_ == TextMode::kDos) {
    *next = line_end + 1 + (line_end[1] == '\n' ? 1 : 0);
  } else {
    *next = line_end + 1;
    if (mode_ == TextMode::kLinux && line_end > start && line_end[-1] == '\r') --line_end;
  }
  return {start, static_cast<size_t>(line_end - start)};
}

void LineReader::note_first_line(bool got, std::string_view line) {
  started_ = true;
  first_line_feed_ = got && line.find('\n') != std::string_view::npos;
}

template <TextMode kText>
bool LineReader::next_ended_line(std::string_view* line) {
  stopped_ = false;
  size_t scan = pos_;
  for (;;) {
    const char* base = buffer_.data();
    if (scan < end_) {
      if (const void* lf = std::memchr(base + scan, line_end_byte(kText), end_ - scan)) {
        const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - base);
        const size_t end =
            kText == TextMode::kLinux && at > pos_ && base[at - 1] == '\r' ? at - 1 : at;
        *line = std::string_view(base + pos_, end - pos_);
        pos_ = at + 1;
        return true;
      }
      scan = end_;
    }
    const Tail tail = past_last_line_end(line, &scan);
    if (tail != Tail::kMore) return tail == Tail::kLine;
  }
}

template bool LineReader::next_ended_line<TextMode::kLinux>(std::string_view* line);
template bool LineReader::next_ended_line<TextMode::kNul>(std::string_view* line);

}  // namespace siftone
