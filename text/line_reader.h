// The line reader: a byte source's blocks split into lines by the rules of
// the text mode, each line handed out as a view into the read buffer. The
// per-line path is inline here; the source is called once per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "platform/byte_source.h"
#include "text/byte_masks.h"
#include "text/line_rules.h"

namespace siftone {

// DOS text: a line ends at a carriage return; a line feed right after it
// belongs to the line end. A line feed elsewhere is an ordinary character,
// and so is a carriage return right after such a line feed. NUL bytes are
// dropped; a Ctrl-Z ends the stream. Linux text: a line ends at a line
// feed; a carriage return right before it belongs to the line end; all
// other bytes are ordinary. NUL-ended records: a line ends at a NUL byte;
// every other byte is ordinary. In all three, the last line needs no line end, and
// lines may be of any length, memory permitting.
class LineReader {
 public:
  static constexpr size_t kDefaultBlock = 256 * 1024;

  // Reads `source`, which outlives the reader (platform/byte_source.h:
  // source_for_descriptor gives the one a descriptor's kind calls for).
  explicit LineReader(ByteSource& source, size_t block_size = kDefaultBlock,
                      TextMode mode = TextMode::kDos);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, without its line end, valid until the next call. False
  // at the end of the file. kPadded bytes from the start of the line are
  // readable, whatever its length.
  bool next(std::string_view* line) {
    // DOS text keeps the straight path through the record loop.
    if (mode_ != TextMode::kDos) [[unlikely]]
      return mode_ == TextMode::kLinux ? next<TextMode::kLinux>(line) : next<TextMode::kNul>(line);
    return next<TextMode::kDos>(line);
  }

  // The same with the mode fixed when compiled, which next() and
  // next_lines() dispatch to: kText must be the mode the reader was made
  // with. The mode then costs nothing per line.
  template <TextMode kText>
  bool next(std::string_view* line) {
    if (next_in_buffer<kText>(line)) [[likely]]
      return true;
    bool got;
    if constexpr (kText != TextMode::kDos) {
      got = next_ended_line<kText>(line);
    } else {
      got = next_dos_line(line);
      // The first line always comes this way: the buffer starts empty.
      if (!started_ && !stopped_) [[unlikely]]
        note_first_line(got, *line);
    }
    resync<kText>();
    return got;
  }

  // Up to `most` (at least 1) lines into `lines`, for a caller that takes
  // the lines of a block together: the first as next() gives it, the
  // others as long as the read buffer holds them whole, so that no read
  // comes between them and all stay valid until the next call of either.
  // 0 where next() gives false. Reads happen where they would line by line.
  size_t next_lines(std::string_view* lines, size_t most) {
    if (mode_ != TextMode::kDos) [[unlikely]]
      return mode_ == TextMode::kLinux ? next_lines<TextMode::kLinux>(lines, most)
                                       : next_lines<TextMode::kNul>(lines, most);
    return next_lines<TextMode::kDos>(lines, most);
  }
  template <TextMode kText>
  size_t next_lines(std::string_view* lines, size_t most) {
    if (!next<kText>(&lines[0])) return 0;
    size_t count = 1 + lines_in_buffer<kText>(lines + 1, most - 1);
    while (count < most && next_in_buffer<kText>(&lines[count])) ++count;
    return count;
  }

  // The lines the read buffer holds whole after those handed out, with
  // their line ends, as one stretch of bytes, and how many: for a caller
  // that looks at the bytes before it cuts any line (a search). In DOS text
  // only lines that hold no line feed, each ended by a CR or a CR LF: the
  // stretch ends before a line that holds one. Empty where the next line
  // must come from next() or next_lines(). Nothing is handed out.
  struct WholeLines {
    std::string_view bytes;
    int64_t records = 0;
  };
  WholeLines whole_lines() const;
  // Hands out the lines of `whole`, the last whole_lines(): they stay put
  // until the next call of next() or next_lines(), which gives the line
  // after them.
  void skip_whole_lines(const WholeLines& whole);
  // The line of `whole` that holds the byte at `at`, which is no line-end
  // byte, without its line end; `*next` is set to where the line after it
  // starts. kPadded bytes are readable from its start.
  std::string_view line_at(const WholeLines& whole, const char* at, const char** next) const;

  // DOS text: the first line held a line feed. A Linux text file read as
  // DOS text is one line holding them all.
  bool first_line_held_line_feed() const { return first_line_feed_; }

  // Reads the input's first block and sets the reader's mode from it (see
  // text_mode_of); returns the mode. Called once, before the first next(),
  // on an input with no mode given. A read that a wait stopped (stopped())
  // leaves the mode as the reader was made with.
  TextMode decide_text_mode(TextMode without_line_end);

  // What a read does besides reading (none by default). A read that may
  // wait (the input is no regular file) waits for the input, the key
  // descriptor and a terminating signal together; the signal ends it with
  // signals::Interrupted.
  void set_wait(InputWait* wait) { source_->set_wait(wait); }
  // The last next() returned false because InputWait::before_wait ended
  // the read, not at the end of the input.
  bool stopped() const { return stopped_; }

  // DOS text: where a Ctrl-Z ended the text, as an offset from the
  // input's first byte (-1: none did), and whether bytes after it were
  // read with it (the input goes on past it).
  struct EndMark {
    int64_t offset = -1;
    bool more_read = false;
  };
  // Linux text and NUL-ended records, where every byte read is the
  // text's: the offset in the input (from the source's first byte) of the
  // byte at `at` in the last line handed out. -1 in DOS text, whose NUL
  // bytes are dropped.
  int64_t offset_of(const char* at) const {
    if (mode_ == TextMode::kDos) return -1;
    return read_before_ - static_cast<int64_t>(end_ - static_cast<size_t>(at - buffer_.data()));
  }
  EndMark end_mark() const { return end_mark_; }

 private:
  // The next line when the read buffer holds it and its end as the common
  // case has them; false, with nothing taken, where the slow way must go.
  template <TextMode kText>
  bool next_in_buffer(std::string_view* line) {
#if defined(__SSE2__)
    // The common case inline: the line ends of the buffer are taken from
    // bit masks of 64 bytes at a time, so the cost does not depend on the
    // length of the line. Anything unusual (in DOS text a carriage return
    // after a line feed of the line; the last bytes of the buffer) goes the
    // slow way.
    if constexpr (kText != TextMode::kDos) {
      const char* base = buffer_.data();
      for (;;) {
        if (mask_ != 0) {
          const size_t lf = chunk_ + static_cast<size_t>(__builtin_ctzll(mask_));
          mask_ &= mask_ - 1;
          const size_t end =
              kText == TextMode::kLinux && lf > pos_ && base[lf - 1] == '\r' ? lf - 1 : lf;
          *line = std::string_view(base + pos_, end - pos_);
          pos_ = lf + 1;
          return true;
        }
        if (next_chunk_ + 64 > end_) break;
        chunk_ = next_chunk_;
        mask_ = byte_mask<line_end_byte(kText)>(base + chunk_);
        next_chunk_ += 64;
      }
    } else if (!skip_line_feed_) {
      const char* base = buffer_.data();
      for (;;) {
        if (mask_ != 0) {
          const size_t cr = chunk_ + static_cast<size_t>(__builtin_ctzll(mask_));
          if (cr + 1 >= end_ || (cr > pos_ && base[cr - 1] == '\n')) break;
          mask_ &= mask_ - 1;
          *line = std::string_view(base + pos_, cr - pos_);
          pos_ = cr + (base[cr + 1] == '\n' ? 2 : 1);
          return true;
        }
        if (next_chunk_ + 64 > end_) break;
        chunk_ = next_chunk_;
        mask_ = byte_mask<'\r'>(base + chunk_);
        next_chunk_ += 64;
      }
    }
#else
    (void)line;
#endif
    return false;
  }

  // next_in_buffer() up to `most` times, into `lines`: the same lines, the
  // reader's state held in locals while the loop lasts (the stores of the
  // views then need no reload of it). Returns how many it took.
  template <TextMode kText>
  size_t lines_in_buffer(std::string_view* lines, size_t most) {
    size_t count = 0;
#if defined(__SSE2__)
    if (kText == TextMode::kDos && skip_line_feed_) return 0;
    const char* base = buffer_.data();
    size_t pos = pos_, chunk = chunk_, next_chunk = next_chunk_;
    const size_t end = end_;
    uint64_t mask = mask_;
    while (count < most) {
      if (mask != 0) {
        const size_t at = chunk + static_cast<size_t>(__builtin_ctzll(mask));
        if constexpr (kText == TextMode::kDos) {
          if (at + 1 >= end || (at > pos && base[at - 1] == '\n')) break;
          mask &= mask - 1;
          lines[count++] = std::string_view(base + pos, at - pos);
          pos = at + 1 + (base[at + 1] == '\n');
        } else {
          mask &= mask - 1;
          const size_t line_end =
              kText == TextMode::kLinux && at > pos && base[at - 1] == '\r' ? at - 1 : at;
          lines[count++] = std::string_view(base + pos, line_end - pos);
          pos = at + 1;
        }
        continue;
      }
      if (next_chunk + 64 > end) break;
      chunk = next_chunk;
      mask = byte_mask<line_end_byte(kText)>(base + chunk);
      next_chunk += 64;
    }
    pos_ = pos;
    chunk_ = chunk;
    next_chunk_ = next_chunk;
    mask_ = mask;
#else
    (void)lines;
    (void)most;
#endif
    return count;
  }

  // What the scan found past the last line end of the buffer.
  enum class Tail { kLine, kNone, kMore };

  // After the slow way: the masks start again at the read position.
  template <TextMode kText>
  void resync() {
#if defined(__SSE2__)
    chunk_ = next_chunk_ = pos_;
    mask_ = 0;
    if (pos_ + 64 <= end_) {
      mask_ = byte_mask<line_end_byte(kText)>(buffer_.data() + pos_);
      next_chunk_ = pos_ + 64;
    }
#endif
  }
  bool next_dos_line(std::string_view* line);
  void note_first_line(bool got, std::string_view line);
  // Linux text and NUL-ended records: the line ends at line_end_byte(kText).
  template <TextMode kText>
  bool next_ended_line(std::string_view* line);
  Tail past_last_line_end(std::string_view* line, size_t* scan);
  void fill(size_t* scan);

  // The read buffer: grown in place where the allocator can (a large one
  // is moved by remapping its pages, never copied beside itself), its new
  // room not written before a read lands there, so that a long line holds
  // little more memory than its own bytes and one block.
  class Buffer {
   public:
    explicit Buffer(size_t size);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    char* data() { return data_; }
    const char* data() const { return data_; }
    size_t size() const { return size_; }
    char& operator[](size_t i) { return data_[i]; }
    // Keeps the bytes; std::bad_alloc when there is no memory.
    void grow(size_t size);

   private:
    char* data_;
    size_t size_;
  };

  ByteSource* source_;
  size_t block_;
  Buffer buffer_;
  int64_t read_before_ = 0;  // the bytes of the input before the last block read
  EndMark end_mark_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool skip_line_feed_ = false;
  // The line-end bytes (carriage returns in DOS text, line feeds in Linux
  // text) not yet taken among the 64 bytes at chunk_; the next 64 bytes to
  // look at start at next_chunk_.
  uint64_t mask_ = 0;
  size_t chunk_ = 0;
  size_t next_chunk_ = 0;
  bool stopped_ = false;
  TextMode mode_;
  bool started_ = false;  // a line was handed out
  bool first_line_feed_ = false;
};

}  // namespace siftone
