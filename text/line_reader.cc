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
