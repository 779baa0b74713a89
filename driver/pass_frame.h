// The frame every pass over the records runs in: the lines before the
// first record, the progress, every way a pass ends with its closing lines,
// and the settling of the output's writes when a failure leaves the pass.
// The one pass (driver/record_loop.cc) and the parallel pass
// (driver/parallel_pass.cc) are the two strategies run in it.
#pragma once

#include <cstdint>
#include <exception>

#include "driver/ending.h"
#include "driver/progress.h"
#include "setup/file_setup.h"
#include "text/line_reader.h"

namespace siftone {

class Console;
class Keyboard;
struct RunPlan;

// What the end of a pass counted.
struct PassCounts {
  int64_t records = 0;
  int64_t dups = 0;
  int64_t written = 0;
};

class PassFrame {
 public:
  // Shows "Writing out" with the selection mode and the Begin line, and
  // starts the progress.
  PassFrame(const RunPlan& plan, Console& console, Keyboard& keyboard, OpenFiles& files);
  PassFrame(const PassFrame&) = delete;
  PassFrame& operator=(const PassFrame&) = delete;

  const RunPlan& plan() const { return plan_; }
  Console& console() { return console_; }
  Keyboard& keyboard() { return keyboard_; }
  OpenFiles& files() { return files_; }
  Progress& progress() { return progress_; }

  // The counts on the progress line, unless the run is quiet.
  void refresh(int64_t records, int64_t dups, int64_t written) {
    if (!quiet_) progress_.refresh(records, dups, written);
  }

  // What `body` returns. A fatal error or an interrupted read that leaves
  // it settles the output's writes in flight first, so that their failure
  // is the one reported, as it would have been at the write. (The settling
  // may throw: it is a catch here, not a destructor.)
  template <class Body>
  auto guarded(Body&& body) -> decltype(body()) {
    try {
      return body();
    } catch (...) {
      files_.output.settle();
      throw;
    }
  }

  // Esc stopped the pass: the writes in flight settled, the Escape and
  // Done lines (beside the data on the terminal, after the output is
  // closed).
  RunEnd escape();
  // A terminating signal stopped the pass.
  RunEnd signalled(int signal_number);
  // The end of the input: where a Ctrl-Z ended DOS text before the input's
  // end (a regular file is not read past the mark, but its size tells what
  // follows; other input tells only what came with the mark's block), both
  // files closed, the last counts and the Done line.
  RunEnd finished(PassCounts counts, LineReader::EndMark mark, bool one_record_with_line_feeds);

 private:
  // Whatever leaves the pass by an exception: the refreshes not yet shown
  // come first.
  class ProgressOnUnwind {
   public:
    explicit ProgressOnUnwind(Progress& progress) : progress_(progress) {}
    ~ProgressOnUnwind() {
      if (std::uncaught_exceptions() > 0) progress_.finish();
    }
    ProgressOnUnwind(const ProgressOnUnwind&) = delete;
    ProgressOnUnwind& operator=(const ProgressOnUnwind&) = delete;

   private:
    Progress& progress_;
  };

  const RunPlan& plan_;
  Console& console_;
  Keyboard& keyboard_;
  OpenFiles& files_;
  bool quiet_;
  Progress progress_;
  ProgressOnUnwind progress_on_unwind_{progress_};  // after progress_: destroyed first
};

}  // namespace siftone
