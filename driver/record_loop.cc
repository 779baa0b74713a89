#include "driver/record_loop.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "driver/grouping.h"
#include "driver/line_selection.h"
#include "driver/parallel_pass.h"
#include "driver/pass_ending.h"
#include "driver/progress.h"
#include "driver/record_text.h"
#include "driver/run_filter.h"
#include "driver/texts.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_failure.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "search/line_filter.h"
#include "setup/file_setup.h"
#include "setup/settings.h"
#include "setup/texts.h"
#include "text/line_reader.h"

namespace siftone {

namespace {

// Most keys a wait for the input takes at once (standard input that never
// stops giving bytes must not keep it from the input).
constexpr int kKeysPerWait = 4096;

// Most lines taken from the reader at once: the keyboard is asked once for
// them all while no key waits, and the search looks at them together.
constexpr size_t kBatch = 1024;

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
    if (const int err = console_.write_error()) [[unlikely]]
      fail_file_step(err, location::kWriteOutput);
  }

  bool before_wait(int* key_fd, int* timeout_ms) override {
    progress_.flush();
    console_.flush();
    if (const int err = console_.write_error()) [[unlikely]]
      fail_file_step(err, location::kWriteOutput);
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

// The grouping of a run without the run switches, on its fast path: the
// line is copied whether or not it is kept, and only a kept one counts.
class PlainGrouping {
 public:
  PlainGrouping(const Settings& settings, OutputFile& output)
      : grouping_(settings), output_(output) {
    grouping_.set_lines_padded();
  }
  void take(std::string_view line) { output_.write_line_if(line, grouping_.take(line)); }
  void finish() {}
  int64_t dups() const { return grouping_.dups(); }
  int64_t written() const { return grouping_.written(); }
  int64_t unclosed_quotes() const { return 0; }

 private:
  Grouping grouping_;
  OutputFile& output_;
};

// The grouping under the run switches: the lines the run filter lets
// through go to the output, each after its count under /COUNT.
class RunGrouping final : public LineSink {
 public:
  RunGrouping(const Settings& settings, OutputFile& output)
      : output_(output), filter_(settings, *this) {}
  void write(std::string_view prefix, std::string_view line) override {
    output_.write_line(prefix, line);
  }
  void take(std::string_view line) { filter_.take(line); }
  // Only at the end of the input: an early end drops the waiting lines.
  void finish() { filter_.finish(); }
  int64_t dups() const { return filter_.dups(); }
  int64_t written() const { return filter_.written(); }
  int64_t unclosed_quotes() const { return filter_.unclosed_quotes(); }

 private:
  OutputFile& output_;
  RunFilter filter_;
};

// The one pass, with the grouping chosen once for the whole run.
template <class Step>
RunEnd pass_over_records(const Settings& settings, Console& console, Keyboard& keyboard,
                         OpenFiles& files) {
  show_pass_start(settings, console);
  Progress progress(console);
  progress.start();
  console.flush();

  LineReader reader(files.input.fd(), LineReader::kDefaultBlock, settings.text_mode);
  RecordWait wait(progress, console, keyboard, files.output);
  reader.set_wait(&wait);
  Step grouping(settings, files.output);
  search::LineFilter filter(settings.expression, settings.ignore_case, settings.invert);
  const bool filtering = !settings.expression.items().empty();
  const LineSelection lines(settings);
  const bool all_lines = lines.all();
  const bool quiet = settings.quiet;
  int64_t records = 0;

  const ProgressOnUnwind progress_on_unwind(progress);
  auto escape_pressed = [&] { return escape_ending(console, files, progress); };
  auto signalled = [&](int signal_number) { return signal_ending(files, progress, signal_number); };

  // Quiet, to a regular file, the output's full buffers are written beside
  // the record loop. No count is shown before the end, so what a failed
  // write could come late for is the ending, or a wait for the input: every
  // ending settles the writes first, and so does a read before it waits
  // (RecordWait::before_idle), so that a failure among them ends the run as
  // it would have at the write.
  if (quiet) files.output.write_behind();
  std::string_view line;
  int64_t header_read = 0;
  try {
    // /HEADER=n: the first lines as they stand, no records; not written
    // again to a file appended to that holds data already.
    const bool header_written = !files.output.appends_to_data();
    for (; header_read < settings.header_lines && reader.next(&line); ++header_read)
      if (header_written) files.output.write_line(line);
    // A read that Esc ended while the header was read ends the run.
    if (!reader.stopped()) {
      // The lines a block at a time. While no key waits, the keyboard
      // counts the batch's polls at once; a key that waits is still taken
      // at its record. The search tests the batch's lines together.
      std::vector<std::string_view> batch(kBatch);
      std::unique_ptr<bool[]> kept(filtering ? new bool[kBatch] : nullptr);
      for (;;) {
        const size_t count = reader.next_lines(batch.data(), kBatch);
        if (count == 0) break;
        const bool no_keys = keyboard.skip_polls(static_cast<int64_t>(count));
        if (filtering) {
          for (size_t i = 0; i < count; ++i) batch[i] = without_trailing_blanks(batch[i]);
          filter.keep_lines(batch.data(), count, kept.get());
        }
        for (size_t i = 0; i < count; ++i) {
          line = filtering ? batch[i] : without_trailing_blanks(batch[i]);
          if (!no_keys && keyboard.poll().is_escape()) return escape_pressed();
          if (int signal_number = signals::received()) return signalled(signal_number);
          ++records;
          if ((all_lines || lines.selected(records)) && (!filtering || kept[i]))
            grouping.take(line);
          if (!quiet) progress.refresh(records, grouping.dups(), grouping.written());
        }
      }
    }
  } catch (...) {
    files.output.settle();
    throw;
  }
  if (wait.escape()) return escape_pressed();
  if (int signal_number = signals::received()) return signalled(signal_number);
  grouping.finish();
  // The first line read (a header line or the first record) was the whole
  // input.
  RunEnd end = finished_ending(console, files, progress,
                               {records, grouping.dups(), grouping.written()}, reader.end_mark(),
                               records + header_read == 1 && reader.first_line_held_line_feed());
  end.unclosed_quote_lines = grouping.unclosed_quotes();
  return end;
}

}  // namespace

RunEnd filter_records(const Settings& settings, Console& console, Keyboard& keyboard,
                      OpenFiles& files) {
  if (parallel_pass_applies(settings, console, keyboard, files))
    return run_parallel_pass(settings, console, keyboard, files);
  if (needs_run_filter(settings))
    return pass_over_records<RunGrouping>(settings, console, keyboard, files);
  return pass_over_records<PlainGrouping>(settings, console, keyboard, files);
}

}  // namespace siftone
