// Cutting a stream (a pipe, a FIFO) into units for a parallel pass, as it
// arrives: stretches that each begin where a line begins, by the rules of
// the unit cutter, the bytes of each held in memory until its worker has
// read them; and a unit's bytes as a byte source for that worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/byte_source.h"
#include "text/line_rules.h"

namespace siftone {

// Hands out the stream's units in order, each of at least `unit_size`
// bytes (up to the last line start read), but where the stream waits; a unit's bytes stay in one of
// `buffers` buffers, taken in turn, so that unit n's bytes are kept until
// unit n + buffers is cut. When the stream has nothing ready, the bytes up
// to the last line start are a unit at once (its `idle` set), so that the
// lines read so far go on while the stream waits. In DOS text the first
// end-of-file mark ends the last unit right after it. In Linux text (and
// NUL-ended records) the bytes after the last line feed (NUL) are a unit
// of their own, as the unit cutter makes them.
//
// A line that runs on past `lend_size` bytes is not held: the lines
// before it go on as a unit, and the unit that begins with it is lent
// (Unit::lent) to the thread that settles the units, which reads it itself
// through a LentLine, a block at a time, up to the first line start after
// it, as one reader of the stream would; meanwhile no unit is cut.
//
// The cutter is the stream's InputWait: a read waits for the stream and
// looks at stop() every few milliseconds, nothing else (the keys and the
// console are the settling thread's).
class StreamCutter final : public InputWait {
 public:
  struct Unit {
    const char* bytes = nullptr;
    size_t size = 0;
    int64_t begin = 0;     // the offset of its first byte in the stream
    bool last = false;     // nothing is read after it
    bool idle = false;     // cut where the stream waited
    bool stopped = false;  // stop() ended the reading: no unit
    // DOS text, a unit that ends with the end-of-file mark: bytes after
    // the mark were read with it.
    bool more_after_mark = false;
    // A line far longer than a unit begins here: the unit has no bytes,
    // a LentLine reads them.
    bool lent = false;
  };

  // The bytes of a lent unit, read from the stream as they come, through
  // `wait` (the reading thread's); the end-of-file mark after them in DOS
  // text. Its end gives the stream back to the cutter. One at a time, for
  // the unit last handed out lent, in one thread.
  class LentLine final : public ByteSource {
   public:
    LentLine(StreamCutter& cutter, InputWait* wait);
    ~LentLine() override;
    LentLine(const LentLine&) = delete;
    LentLine& operator=(const LentLine&) = delete;
    BlockRead read(char* into, size_t size) override;
    // The bytes held an end-of-file mark of their own (DOS text).
    bool held_end_mark() const { return held_end_mark_; }
    // Bytes after that mark came with it.
    bool more_after_mark() const { return cutter_.more_after_mark_; }

   private:
    StreamCutter& cutter_;
    bool mark_given_ = false;
    bool held_end_mark_ = false;
  };

  StreamCutter(ByteSource& source, TextMode mode, size_t unit_size, size_t buffers,
               size_t lend_size = SIZE_MAX);
  ~StreamCutter() override = default;
  StreamCutter(const StreamCutter&) = delete;
  StreamCutter& operator=(const StreamCutter&) = delete;

  // The text mode of a stream whose mode was not given (kFromData): the
  // stream's first read decides it (text_mode_of), waiting through `wait`;
  // kFromData when the wait stopped that read. Before the first next().
  TextMode decide_text_mode(TextMode without_line_end, InputWait* wait);

  // The next unit. A failed read throws FatalError; a terminating signal
  // during a wait throws signals::Interrupted. After a lent unit, it waits
  // until the unit's LentLine is done.
  void next(Unit* unit);
  // From any thread: a read waiting for the stream ends (stopped), and
  // so does every later one.
  void stop();

  bool before_wait(int* key_fd, int* timeout_ms) override;
  void before_idle() override { idle_ = true; }

 private:
  // Where the carry allows a cut: at or after `from`, the first; kNoCut.
  size_t cut_from(size_t from) const;
  // The last cut in the carry at or after `from`, kNoCut when none.
  size_t last_cut(size_t from = 1) const;
  // One read into the carry; false when the wait stopped it.
  bool read_more();
  // DOS text: the carry ends at an end-of-file mark among its `from` bytes on.
  void end_at_mark(size_t from);
  void hand_out(size_t size, bool last, Unit* unit);
  BlockRead read_lent(char* into, size_t size);
  void give_back();

  ByteSource& source_;
  TextMode mode_;
  size_t unit_size_;
  std::vector<std::vector<char>> buffers_;
  size_t next_buffer_ = 0;
  std::vector<char> carry_;  // bytes read, not yet handed out
  size_t carry_size_ = 0;
  // A long line: where the next look for a cut starts (the carry holds
  // none from the unit's size to here).
  size_t scanned_ = 0;
  int64_t handed_out_ = 0;  // the stream's bytes before the carry
  bool eof_ = false;
  bool more_after_mark_ = false;
  bool idle_ = false;      // the read being made found nothing ready
  bool idle_cut_ = false;  // the read stopped to hand the carry's lines on
  bool tail_waits_ = false;
  std::atomic<bool> stopping_{false};
  // A lent unit: its bytes from the carry's start; those before lent_given_
  // were read, lent_end_ ends it once found; lent_dropped_ of its bytes
  // left the carry before.
  size_t lend_size_;
  size_t lent_given_ = 0;
  size_t lent_end_ = 0;
  int64_t lent_dropped_ = 0;
  std::mutex lend_mutex_;
  std::condition_variable lend_done_;
  bool lent_ = false;  // guarded by lend_mutex_
};

// A unit's bytes as a byte source: all in the first read (asked for at
// least size + 1 bytes), with a DOS end-of-file mark after them under
// `end_mark`, so that a DOS reader learns of the end within that read.
class UnitBytesSource final : public ByteSource {
 public:
  UnitBytesSource(const char* bytes, size_t size, bool end_mark)
      : bytes_(bytes), size_(size), end_mark_(end_mark) {}
  BlockRead read(char* into, size_t size) override;
  // The bytes held an end-of-file mark of their own.
  bool held_end_mark() const { return held_end_mark_; }

 private:
  const char* bytes_;
  size_t size_;
  bool end_mark_;
  bool given_ = false;
  bool held_end_mark_ = false;
};

}  // namespace siftone
