// The line writer: file 2's lines ended by the rules of the text mode and
// gathered in a large buffer, each full buffer given to the output channel
// (which writes it, or has a second thread write it behind); DOS text asks
// the channel to cut an appended file at its end-of-file mark, and a
// failed write to cut the torn line back. The per-line path is inline here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "platform/output_channel.h"
#include "text/line_rules.h"

namespace siftone {

// File 2's lines, over its OutputChannel (opened, emptied and closed by
// the channel; the channel outlives its writer). Lines are written with CR LF (LF
// in Linux text, NUL after NUL-ended records) through a large buffer; every write, the final flush
// and the close are checked. An output that is no regular file (a FIFO, a device) is written
// without blocking where the descriptor is ours, and polled first where it is shared (standard
// output): a wait for it to take more ends on a terminating signal (signals::Interrupted), and a
// FIFO or pipe is given whole records at a time by the text mode's rule (pieces of at most the
// pipe's atomic size, a longer record alone), so that what its reader gets ends with a whole
// record and another writer of the same pipe never splices one.
class OutputFile {
 public:
  static constexpr size_t kBufferSize = 256 * 1024;

  // Lines in `text` to `channel`, opened or not yet.
  explicit OutputFile(OutputChannel& channel, TextMode text = TextMode::kDos);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Whether the end of an appended output is read, to look for the
  // end-of-file mark (OutputChannel::open's `end_is_read`): in DOS text
  // only. Linux text has no mark: the new lines follow the last byte.
  static bool reads_appended_end(TextMode text) { return text == TextMode::kDos; }

  // The text of an output opened before the input's first block decided
  // it; only before the first line is written.
  void set_text_mode(TextMode text) { text_ = text; }
  bool is_open() const { return channel_.is_open(); }
  // A named regular file opened for appending that held data then.
  bool appends_to_data() const { return channel_.appends_to_data(); }

  // From now on a full buffer is written by a second thread while the
  // caller fills the other one; only for a regular file (a write that
  // never waits on a reader). A failed write is reported at the next
  // buffer handed over, at settle() or at close(): the caller calls
  // settle() before anything else ends the run, so that the write's
  // failure comes first, as it would have without the thread. False when
  // the file is not a regular file or no thread could be started.
  bool write_behind();
  // Waits for the buffer being written; its failure throws FatalError.
  void settle() {
    if (channel_.writes_behind()) settle_writes();
  }
  // Writes out what the buffer holds and waits for it: the input waits, and
  // the lines written so far go to their reader now.
  void write_out() {
    flush();
    settle();
  }

  void write_line(std::string_view line) {
    if (text_ == TextMode::kDos) [[likely]] {
      write_line<TextMode::kDos>(line);
    } else if (text_ == TextMode::kLinux) {
      write_line<TextMode::kLinux>(line);
    } else {
      write_line<TextMode::kNul>(line);
    }
  }

  // The same with the mode fixed when compiled, which the other forms
  // dispatch to: kText must be the mode the file was opened with.
  template <TextMode kText>
  void write_line(std::string_view line) {
    constexpr size_t kLineEnd = written_line_end(kText).size();
    const size_t need = line.size() + kLineEnd;
    if (fill_ + need > capacity_) {
      write_long(line);
      return;
    }
    char* out = buffer_.data() + fill_;
    copy_bytes(out, line.data(), line.size());
    end_line<kText>(out + line.size());
    fill_ += need;
  }

  // The line with `prefix` before it (the count of /COUNT): one line.
  void write_line(std::string_view prefix, std::string_view line) {
    if (!prefix.empty()) {
      // The prefix and its line go into the buffer together, or not at all.
      if (fill_ + prefix.size() + line.size() + 2 > capacity_) [[unlikely]] {
        write_prefixed_long(prefix, line);
        return;
      }
      // Most are a count's 8 bytes.
      if (prefix.size() == 8)
        std::memcpy(buffer_.data() + fill_, prefix.data(), 8);
      else
        copy_bytes(buffer_.data() + fill_, prefix.data(), prefix.size());
      fill_ += prefix.size();
    }
    write_line(line);
  }

  // write_line(prefix, line) for a line with kPadded bytes readable after
  // its end: copied 16 bytes at a time.
  void write_line_padded(std::string_view prefix, std::string_view line) {
    if (text_ == TextMode::kDos) [[likely]] {
      write_line_padded<TextMode::kDos>(prefix, line);
    } else if (text_ == TextMode::kLinux) {
      write_line_padded<TextMode::kLinux>(prefix, line);
    } else {
      write_line_padded<TextMode::kNul>(prefix, line);
    }
  }
  template <TextMode kText>
  void write_line_padded(std::string_view prefix, std::string_view line) {
    constexpr size_t kLineEnd = written_line_end(kText).size();
    if (prefix.size() != 8 || line.size() > 256 || fill_ + 8 + line.size() + kLineEnd > capacity_)
        [[unlikely]] {
      write_line(prefix, line);
      return;
    }
    // Past capacity_ the buffer has room for 15 bytes more.
    char* out = buffer_.data() + fill_;
    std::memcpy(out, prefix.data(), 8);
    copy_bytes_padded(out + 8, line.data(), line.size());
    end_line<kText>(out + 8 + line.size());
    fill_ += 8 + line.size() + kLineEnd;
  }

  // `if (keep) write_line(line)`, for a line with kPadded bytes readable
  // from its start (a line of the line reader): a line of up to kPadded
  // bytes is copied in one move whether it is kept or not, and only a kept
  // one counts, so that the choice costs no branch.
  void write_line_if(std::string_view line, bool keep) {
    if (text_ == TextMode::kDos) [[likely]] {
      write_line_if<TextMode::kDos>(line, keep);
    } else if (text_ == TextMode::kLinux) {
      write_line_if<TextMode::kLinux>(line, keep);
    } else {
      write_line_if<TextMode::kNul>(line, keep);
    }
  }
  template <TextMode kText>
  void write_line_if(std::string_view line, bool keep) {
    constexpr size_t kLineEnd = written_line_end(kText).size();
    const size_t size = line.size();
    // Past capacity_ the buffer has room for one more padded line.
    if (size > kPadded || fill_ + size + kLineEnd > capacity_) [[unlikely]] {
      if (keep) write_line<kText>(line);
      return;
    }
    char* out = buffer_.data() + fill_;
    copy_padded(out, line.data());
    end_line<kText>(out + size);
    fill_ += keep ? size + kLineEnd : 0;
  }

  // The lines[i] for i from `from` up to `to` whose write[i] is true, as
  // write_line() writes them, for lines that stand in one buffer with
  // kPadded bytes readable after each line's end: a line whose bytes there
  // are followed by the line end this file writes (a line as it was read,
  // untrimmed) is copied together with the lines of the same kind right
  // before it, in one move where they one by one would have gone.
  template <TextMode kText>
  void write_lines_in_place(const std::string_view* lines, const bool* write, size_t from,
                            size_t to) {
    constexpr size_t kLineEnd = written_line_end(kText).size();
    // The stretch: lines not copied yet, which follow the buffer's fill_.
    const char* stretch = nullptr;
    const char* stretch_end = nullptr;
    for (size_t i = from; i < to; ++i) {
      const std::string_view line = lines[i];
      if (line.size() <= kPadded && stretch == stretch_end &&
          fill_ + line.size() + kLineEnd <= capacity_) {
        // A short line with no stretch before it: copied in one move
        // whether or not it is written, as write_line_if() copies it.
        char* out = buffer_.data() + fill_;
        copy_padded(out, line.data());
        end_line<kText>(out + line.size());
        fill_ += write[i] ? line.size() + kLineEnd : 0;
        continue;
      }
      if (!write[i]) continue;
      const char* end = line.data() + line.size();
      const bool as_written = ended_as_written<kText>(end);
      if (as_written && line.data() == stretch_end &&
          fill_ + static_cast<size_t>(end - stretch) + kLineEnd <= capacity_) [[likely]] {
        stretch_end = end + kLineEnd;
        continue;
      }
      copy_stretch(stretch, stretch_end);
      if (as_written && fill_ + line.size() + kLineEnd <= capacity_) [[likely]] {
        stretch = line.data();
        stretch_end = end + kLineEnd;
        continue;
      }
      stretch = stretch_end = nullptr;
      write_line<kText>(line);
    }
    copy_stretch(stretch, stretch_end);
  }

  // Whole lines already ended as this file ends them: `size` bytes at
  // `data`, with `room` bytes before `data` that may be written over. They
  // follow what the buffer holds. A regular file is given them straight
  // from `data`, in one write with the buffer's lines when those fit in the
  // room; anything else takes them through the buffer.
  void write_lines(char* data, size_t size, size_t room);

  // Writes out the buffer and closes the file. After a terminating signal
  // only what the output takes without waiting is written; when that is
  // not all, the rest is dropped, the file closed, and
  // signals::Interrupted thrown. After a failed write it only closes.
  //
  // When the reader of standard output goes away (EPIPE), a write throws
  // signals::Interrupted with SIGPIPE: the run ends as a filter killed by
  // it would (the reader of a FIFO opened by name going away is a failed
  // write, FatalError).
  void close();
  // Closes without writing out the buffer (after a failed write).
  void abandon();
  // An open, the emptying, a write or the close of this file has failed:
  // what the buffer holds cannot be written. A failed write of a regular
  // file opened by name has cut it back to the end of the last whole line
  // written (never below its size at the first write, and not when another
  // writer has added to it since); standard output is never cut.
  bool failed() const { return channel_.failed(); }

 private:
  template <TextMode kText>
  static void end_line(char* out) {
    if constexpr (kText != TextMode::kDos) {
      out[0] = line_end_byte(kText);
    } else {
      out[0] = '\r';
      out[1] = '\n';
    }
  }
  // Whether the bytes at `end` are the line end this file writes.
  template <TextMode kText>
  static bool ended_as_written(const char* end) {
    if constexpr (kText != TextMode::kDos)
      return end[0] == line_end_byte(kText);
    else
      return (end[0] == '\r') & (end[1] == '\n');
  }
  // Lines ended as this file ends them into the buffer, where there is
  // room for them.
  void copy_stretch(const char* from, const char* to) {
    // 16 bytes at a time: past capacity_ the buffer has room for 15 more,
    // and the lines have 16 readable after them.
    const size_t size = static_cast<size_t>(to - from);
    if (size <= 256)
      copy_bytes_padded(buffer_.data() + fill_, from, size);
    else
      std::memcpy(buffer_.data() + fill_, from, size);
    fill_ += size;
  }
  // What a piece written holds: whole lines, or a line's bytes without its
  // end, or that line's end.
  enum class Piece { kLines, kLineBytes, kLineEnd };
  void write_long(std::string_view line);
  void write_prefixed_long(std::string_view prefix, std::string_view line);
  void flush();
  void write_all(const char* data, size_t size, Piece piece);
  // Writes until all is written or a terminating signal ends a wait for
  // the output; returns the bytes written.
  size_t write_some(const char* data, size_t size, Piece piece);
  // write_some() of whole lines to a pipe or FIFO.
  size_t write_records(const char* data, size_t size);
  // Counts what a write of `size` bytes at `data` did; a failure cuts the
  // torn line off and throws FatalError.
  void wrote(const char* data, size_t size, Piece piece, BytesWritten done);
  void before_first_write();
  void settle_writes();
  void hand_over();

  OutputChannel& channel_;
  bool written_ = false;
  std::vector<char> buffer_;  // capacity_ and the room for one padded line
  // The bytes a buffer holds before it is written: kBufferSize, twice
  // that when written behind (fewer hand-overs; where a write fails is
  // seen then only in the file, which holds the same bytes either way).
  size_t capacity_ = kBufferSize;
  size_t fill_ = 0;
  TextMode text_ = TextMode::kDos;
  // The bytes written since the first write, and those through the last
  // whole line among them.
  uint64_t written_size_ = 0;
  uint64_t whole_size_ = 0;
};

}  // namespace siftone
