// Files: the input file read as lines, the output file written through a
// large buffer. Failures throw FatalError with the cause in words.
#pragma once

#include <sched.h>
#include <sys/types.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/helpers.h"

namespace siftone {

// True when the path opens for reading and is not a directory. Never
// waits (a FIFO is opened without blocking).
bool file_exists(const std::string& path);

// The text format of both files. kDos: a line ends at a carriage return (a
// line feed right after it belongs to the line end), NUL bytes are dropped,
// a Ctrl-Z ends the input, lines are written with CR LF, and an appended
// file is cut at its end-of-file mark. kLinux (/LF): a line ends at a line
// feed (a carriage return right before it belongs to the line end), every
// other byte is ordinary, lines are written with LF, and an appended file
// is kept whole.
enum class TextMode { kDos, kLinux };

// File 1: the input file, open for reading.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False when the path cannot be opened for reading or is a directory.
  // Never waits: the wait for a FIFO's writer is the first read's.
  bool open(const std::string& path);
  // Reads from `fd` (standard input), which stays open when this closes.
  // False when it is not open or is a directory.
  bool use_descriptor(int fd);
  int fd() const { return fd_; }
  // True when `path` names this same file (same device and inode).
  bool is_same_file(const std::string& path) const;
  // True when this is a regular file and `fd` is open on it too.
  bool is_same_regular_file(int fd) const;
  bool is_regular() const { return fd_ >= 0 && regular_; }
  void close();

 private:
  bool take(int fd, bool owned);

  int fd_ = -1;
  bool owned_ = true;
  bool regular_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// What a read of the input does besides reading; the driver supplies it.
class InputWait {
 public:
  virtual ~InputWait() = default;
  // Before each read of a block of a regular file (which never waits):
  // time may have passed.
  virtual void before_block() {}
  // Before each wait for an input that is no regular file (a pipe, a FIFO,
  // a terminal): brings the console up to date and looks at the keys.
  // True ends the read: next() returns false and stopped() is true.
  // Otherwise sets *key_fd to a descriptor whose input also ends the wait
  // (-1: none) and *timeout_ms to the longest wait (-1: no limit); after
  // either, it is called again before the wait goes on.
  virtual bool before_wait(int* key_fd, int* timeout_ms) = 0;
};

// Splits a byte stream into lines. DOS text: a line ends at a carriage
// return; a line feed right after it belongs to the line end. A line feed
// elsewhere is an ordinary character, and so is a carriage return right
// after such a line feed. NUL bytes are dropped; a Ctrl-Z ends the stream.
// Linux text: a line ends at a line feed; a carriage return right before it
// belongs to the line end; all other bytes are ordinary. In both, the last
// line needs no line end, and lines may be of any length, memory
// permitting.
class LineReader {
 public:
  static constexpr size_t kDefaultBlock = 256 * 1024;

  explicit LineReader(int fd, size_t block_size = kDefaultBlock, TextMode mode = TextMode::kDos);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, without its line end, valid until the next call. False
  // at the end of the file. kPadded bytes from the start of the line are
  // readable, whatever its length.
  bool next(std::string_view* line) {
    // DOS text keeps the straight path through the record loop.
    if (linux_) [[unlikely]]
      return next<TextMode::kLinux>(line);
    return next<TextMode::kDos>(line);
  }

  // The same, for a caller that has chosen the reader's mode once (the
  // record loop): kText must be the mode the reader was made with. The mode
  // costs nothing per line.
  template <TextMode kText>
  bool next(std::string_view* line) {
#if defined(__SSE2__)
    // The common case inline: the line ends of the buffer are taken from
    // bit masks of 64 bytes at a time, so the cost does not depend on the
    // length of the line. Anything unusual (in DOS text a carriage return
    // after a line feed of the line; the last bytes of the buffer) goes the
    // slow way.
    if constexpr (kText == TextMode::kLinux) {
      const char* base = buffer_.data();
      for (;;) {
        if (mask_ != 0) {
          const size_t lf = chunk_ + static_cast<size_t>(__builtin_ctzll(mask_));
          mask_ &= mask_ - 1;
          const size_t end = lf > pos_ && base[lf - 1] == '\r' ? lf - 1 : lf;
          *line = std::string_view(base + pos_, end - pos_);
          pos_ = lf + 1;
          return true;
        }
        if (next_chunk_ + 64 > end_) break;
        chunk_ = next_chunk_;
        mask_ = byte_mask<'\n'>(base + chunk_);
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
#endif
    bool got;
    if constexpr (kText == TextMode::kLinux) {
      got = next_linux_line(line);
    } else {
      got = next_line(line);
      // The first line always comes this way: the buffer starts empty.
      if (!started_ && !stopped_) [[unlikely]]
        note_first_line(got, *line);
    }
    resync<kText>();
    return got;
  }

  // DOS text: the first line held a line feed. A Linux text file read as
  // DOS text is one line holding them all.
  bool first_line_held_line_feed() const { return first_line_feed_; }

  // What a read does besides reading (none by default). A read that may
  // wait (the input is no regular file) waits for the input, the key
  // descriptor and a terminating signal together; the signal ends it with
  // signals::Interrupted.
  void set_wait(InputWait* wait) { wait_ = wait; }
  // The last next() returned false because InputWait::before_wait ended
  // the read, not at the end of the input.
  bool stopped() const { return stopped_; }

 private:
#if defined(__SSE2__)
  // Bit i set: byte i of the 64 at p is kByte.
  template <char kByte>
  static uint64_t byte_mask(const char* p) {
    const __m128i wanted = _mm_set1_epi8(kByte);
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      mask |= static_cast<uint64_t>(
                  static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
              << (16 * i);
    }
    return mask;
  }
#endif
  // After the slow way: the masks start again at the read position.
  template <TextMode kText>
  void resync() {
#if defined(__SSE2__)
    chunk_ = next_chunk_ = pos_;
    mask_ = 0;
    if (pos_ + 64 <= end_) {
      constexpr char kLineEnd = kText == TextMode::kLinux ? '\n' : '\r';
      mask_ = byte_mask<kLineEnd>(buffer_.data() + pos_);
      next_chunk_ = pos_ + 64;
    }
#endif
  }
  bool next_line(std::string_view* line);  // DOS text
  void note_first_line(bool got, std::string_view line);
  bool next_linux_line(std::string_view* line);  // Linux text
  void fill(size_t* scan);
  bool wait_for_input();

  int fd_;
  size_t block_;
  std::vector<char> buffer_;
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
  bool may_wait_ = true;  // the input is no regular file
  bool stopped_ = false;
  InputWait* wait_ = nullptr;
  bool linux_;
  bool started_ = false;  // a line was handed out
  bool first_line_feed_ = false;
};

// File 2: the output file. Opening it never empties it; that waits until
// set-up has passed every check (commit). Lines are written with CR LF (LF
// in Linux text) through a large buffer; every write, the final flush and
// the close are checked. An output that is no regular file (a FIFO, a
// device) is written without blocking where the descriptor is ours, and
// polled first where it is shared (standard output): a wait for it to take
// more ends on a terminating signal (signals::Interrupted), and a FIFO or
// pipe is given whole lines at a time (lines up to 4 KiB), so that what its
// reader gets ends with a whole line.
class OutputFile {
 public:
  enum class Mode { kFromStart, kAppend };
  static constexpr size_t kBufferSize = 256 * 1024;

  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens (creating it when absent) without changing its content. A FIFO
  // is opened for writing only: the open waits for a reader, and a
  // terminating signal ends that wait (signals::Interrupted). Appending to
  // a file whose end cannot be read (to look for the end-of-file mark) is
  // refused: FatalError "Permission denied".
  void open(const std::string& path, Mode mode, TextMode text = TextMode::kDos);
  // Writes to `fd` (standard output) where it stands: it is never emptied
  // and never repositioned, whatever the mode.
  void use_descriptor(int fd, TextMode text = TextMode::kDos);
  bool is_open() const { return fd_ >= 0; }

  // Set-up has passed: a file written from the start is emptied now. An
  // appended file is cut at its end-of-file mark only when the first byte
  // is written, the mark looked for again then; every write goes to the
  // file's end as it is at that moment. What another writer appended
  // meanwhile is kept, also when it follows a mark.
  void commit();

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
    if (behind_) settle_writes();
  }

  void write_line(std::string_view line) {
    if (text_ == TextMode::kLinux) [[unlikely]] {
      write_line<TextMode::kLinux>(line);
    } else {
      write_line<TextMode::kDos>(line);
    }
  }

  // The same, for a caller that has chosen the mode once (the record loop):
  // kText must be the mode the file was opened with.
  template <TextMode kText>
  void write_line(std::string_view line) {
    constexpr size_t kLineEnd = kText == TextMode::kLinux ? 1 : 2;
    const size_t need = line.size() + kLineEnd;
    if (fill_ + need > capacity_) {
      write_long(line);
      return;
    }
    char* out = buffer_.data() + fill_;
    copy_bytes(out, line.data(), line.size());
    if constexpr (kText == TextMode::kLinux) {
      out[line.size()] = '\n';
    } else {
      out[line.size()] = '\r';
      out[line.size() + 1] = '\n';
    }
    fill_ += need;
  }

  // `if (keep) write_line(line)`, for a line with kPadded bytes readable
  // from its start (a line of the line reader): a line of up to kPadded
  // bytes is copied in one move whether it is kept or not, and only a kept
  // one counts, so that the choice costs no branch.
  void write_line_if(std::string_view line, bool keep) {
    if (text_ == TextMode::kLinux) [[unlikely]] {
      write_line_if<TextMode::kLinux>(line, keep);
    } else {
      write_line_if<TextMode::kDos>(line, keep);
    }
  }
  template <TextMode kText>
  void write_line_if(std::string_view line, bool keep) {
    constexpr size_t kLineEnd = kText == TextMode::kLinux ? 1 : 2;
    const size_t size = line.size();
    // Past capacity_ the buffer has room for one more padded line.
    if (size > kPadded || fill_ + size + kLineEnd > capacity_) [[unlikely]] {
      if (keep) write_line<kText>(line);
      return;
    }
    char* out = buffer_.data() + fill_;
    copy_padded(out, line.data());
    if constexpr (kText == TextMode::kLinux) {
      out[size] = '\n';
    } else {
      out[size] = '\r';
      out[size + 1] = '\n';
    }
    fill_ += keep ? size + kLineEnd : 0;
  }

  // Writes out the buffer and closes the file. After a terminating signal
  // only what the output takes without waiting is written; when that is
  // not all, the rest is dropped, the file closed, and
  // signals::Interrupted thrown.
  void close();
  // Closes without writing out the buffer (after a failed write).
  void abandon();
  // An open, the emptying, a write or the close of this file has failed:
  // what the buffer holds cannot be written.
  bool failed() const { return failed_; }

 private:
  [[noreturn]] void fail_output(int err, uint16_t offset);
  int open_fifo(const std::string& path);
  void write_long(std::string_view line);
  void flush();
  void write_all(const char* data, size_t size);
  // Writes until all is written or a terminating signal ends a wait for
  // the output; returns the bytes written.
  size_t write_some(const char* data, size_t size);
  void before_first_write();
  void settle_writes();
  void hand_over();
  void stop_writer();
  void writer_loop();

  int fd_ = -1;
  Mode mode_ = Mode::kFromStart;
  bool regular_ = false;     // a regular file opened by name: emptied or positioned by commit
  bool may_wait_ = false;    // no regular file: a write may have to wait
  bool poll_first_ = false;  // shared and blocking (standard output): polled before each write
  bool fifo_ = false;        // a FIFO or a pipe: whole lines at a time
  bool readable_ = false;    // opened for reading too: the end-of-file mark can be looked for
  bool written_ = false;
  bool failed_ = false;
  off_t size_at_open_ = 0;
  std::vector<char> buffer_;  // capacity_ and the room for one padded line
  // The bytes a buffer holds before it is written: kBufferSize, twice
  // that when written behind (fewer hand-overs; where a write fails is
  // seen then only in the file, which holds the same bytes either way).
  size_t capacity_ = kBufferSize;
  size_t fill_ = 0;
  TextMode text_ = TextMode::kDos;
  // The second thread's job: kIdle (its last write done, job_error_ its
  // errno or 0), kBusy (job_size_ bytes at job_data_ to write), kStop.
  enum : uint32_t { kIdle, kBusy, kStop };
  bool behind_ = false;
  std::vector<char> spare_;
  std::thread writer_;
  std::mutex job_mutex_;  // guards the job_ fields
  std::condition_variable job_changed_;
  uint32_t job_ = kIdle;
  const char* job_data_ = nullptr;
  size_t job_size_ = 0;
  int job_error_ = 0;
  int job_cpu_ = -1;  // the processor of the thread that handed the job over
  cpu_set_t allowed_{};
};

// Locations of the failing steps in the fatal error report.
namespace location {
inline constexpr uint16_t kFiles = 0x1F00;
inline constexpr uint16_t kOpenOutput = 0x0120, kCommitOutput = 0x0148, kWriteOutput = 0x0236,
                          kCloseOutput = 0x0270, kReadInput = 0x0314, kLineMemory = 0x0352;
}  // namespace location

}  // namespace siftone
