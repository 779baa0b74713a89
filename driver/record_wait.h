// What a read of a stream does while it waits, in the thread that reads
// the records: the console brought up to date, the keys taken as they come
// (Esc ends the read), the lines written so far written out before the
// input waits.
#pragma once

#include "driver/progress.h"
#include "platform/byte_source.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "text/line_writer.h"

namespace siftone {

// Most keys a wait for the input takes at once (standard input that never
// stops giving bytes must not keep it from the input).
inline constexpr int kKeysPerWait = 4096;

// While a read of the input waits, the console is brought up to date and
// the keys are taken as they come (there is no record to take them with):
// Esc ends the read. Redirected from a regular file, the keys stay one per
// record. Between blocks of a regular file, the keyboard is told that time
// has passed, so that long lines do not keep it from being looked at.
// Before the input waits, the lines written so far are written out.
class RecordWait final : public InputWait {
 public:
  RecordWait(Progress& progress, Console& console, Keyboard& keyboard, OutputFile& output)
      : progress_(progress), console_(console), keyboard_(keyboard), output_(output) {}

  // A console whose writes fail (its file is full) ends the run as a
  // failed write of the output does; it is looked at once per block.
  void before_block() override {
    keyboard_.look_soon();
    if (console_.write_error() != 0) [[unlikely]]
      throw console_.write_failure();
  }

  bool before_wait(int* key_fd, int* timeout_ms) override {
    progress_.flush();
    console_.flush();
    if (console_.write_error() != 0) [[unlikely]]
      throw console_.write_failure();
    KeySource source = keyboard_.key_source();
    if (source.fd >= 0) {
      for (int i = 0; i < kKeysPerWait; ++i) {
        const Key key = keyboard_.poll_now();
        if (key.empty()) break;
        if (key.is_escape()) {
          escape_ = true;
          return true;
        }
      }
      source = keyboard_.key_source();
    }
    *key_fd = source.fd;
    *timeout_ms = source.timeout_ms;
    return false;
  }

  void before_idle() override { output_.write_out(); }

  bool escape() const { return escape_; }

 private:
  Progress& progress_;
  Console& console_;
  Keyboard& keyboard_;
  OutputFile& output_;
  bool escape_ = false;
};

}  // namespace siftone
