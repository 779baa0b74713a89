// The output channel: file 2 as bytes. It opens the output by name or
// takes a descriptor (standard output), empties it once set-up has passed,
// cuts an appended file's end where its writer asks, writes through the
// byte sink its kind calls for (or a second thread that writes behind),
// cuts a torn line back after a failed write and closes. What the bytes
// hold (line ends, records) is its writer's business.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/output_open.h"
#include "platform/write_behind.h"

namespace siftone {

class OutputChannel {
 public:
  enum class Mode { kFromStart, kAppend };

  OutputChannel();
  ~OutputChannel();
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // Opens (creating it when absent) without changing its content. A FIFO
  // is opened for writing only: the open waits for a reader, and a
  // terminating signal ends that wait (signals::Interrupted).
  // `end_is_read`: the end of an appended file will be read (to look for
  // a mark there); when that cannot be, the open is refused: FatalError
  // "Permission denied".
  void open(const std::string& path, Mode mode, bool end_is_read);
  // Writes to `fd` (standard output) where it stands: it is never emptied,
  // never repositioned and never cut, whatever the mode.
  void use_descriptor(int fd);
  bool is_open() const { return out_.fd >= 0; }
  // A regular file: no write waits on a reader.
  bool regular() const { return out_.regular; }
  // A pipe or FIFO: its writer gives it whole records, at most
  // kPipeAtomicSize bytes of them in a write.
  bool pipe() const { return out_.pipe; }
  // A named regular file opened for appending that held data then.
  bool appends_to_data() const {
    return mode_ == Mode::kAppend && out_.named_regular && out_.size_at_open > 0;
  }

  // Set-up has passed: a file written from the start is emptied now.
  void commit();

  // Before the first byte is written. An appended named file is cut at
  // the first `end_mark` among its last `reach` bytes, only while it
  // still ends as it ended at the open (looked at and cut under the
  // file's exclusive lock); what another writer appended meanwhile is kept
  // whole, marks included. Every write goes to the file's end as it is at
  // that moment.
  void begin_writes(std::optional<char> end_mark, size_t reach);

  // Writes until all is written, a write fails, or a terminating signal
  // ends a wait for the output (ByteSink::write).
  BytesWritten write(const char* data, size_t size) { return out_.sink->write(data, size); }

  // A write failed with `error` after `written` bytes since the first
  // write, the first `whole` of them ending whole records: a named regular
  // file is cut back to those (when no other writer has added to it
  // since), and FatalError is thrown. When the reader of standard output
  // went away (EPIPE), signals::Interrupted with SIGPIPE is thrown instead:
  // the run ends as a filter killed by it would, standard output never cut.
  [[noreturn]] void fail_write(int error, uint64_t written, uint64_t whole);

  // From now on the buffers handed over are written by a second thread
  // while the caller fills another, whose spare holds `buffer_size`
  // bytes; only for a regular file. False when the file is not a regular
  // file or no thread could be started.
  bool write_behind(size_t buffer_size);
  bool writes_behind() const { return behind_ != nullptr; }
  // Waits for the buffer in flight; what its write did (WriteBehind).
  WriteBehind::Settled settle() { return behind_->settle(); }
  // After settle(): the first `size` bytes of `buffer` are written behind;
  // `buffer` becomes the spare one.
  void hand_over(std::vector<char>& buffer, size_t size) { behind_->hand_over(buffer, size); }

  // A regular file takes its room ahead of the writes
  // (ByteSink::keep_room_ahead), given back at the close or the drop.
  void keep_room_ahead() {
    if (out_.fd >= 0 && out_.regular) out_.sink->keep_room_ahead();
  }
  // The output's descriptor, -1 when none is open.
  int descriptor() const { return out_.fd; }
  // Stops the writing thread and closes; a failed close throws FatalError.
  void close();
  // Stops the writing thread and closes without a look at the result.
  void drop();
  // An open, the emptying, a write or the close has failed.
  bool failed() const { return failed_; }

 private:
  OpenedOutput out_;
  Mode mode_ = Mode::kFromStart;
  bool failed_ = false;
  // A named regular file: its size at the first write.
  off_t size_at_first_write_ = 0;
  // After out_: the thread writes to its sink, so it stops first.
  std::unique_ptr<WriteBehind> behind_;
};

}  // namespace siftone
