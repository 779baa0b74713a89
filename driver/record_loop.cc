#include "driver/record_loop.h"

#include <exception>
#include <optional>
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
#include "setup/run_setup.h"
#include "setup/settings.h"
#include "setup/texts.h"
#include "text/line_reader.h"

namespace siftone {

namespace {

// Most keys a wait for the input takes at once (standard input that never
// stops giving bytes must not keep it from the input).
constexpr int kKeysPerWait = 4096;

// While a read of the input waits, the console is brought up to date and
// the keys are taken as they come (there is no record to take them with):
// Esc ends the read. Redirected from a regular file, the keys stay one per
// record. Between blocks of a regular file, the keyboard is told that time
// has passed, so that long lines do not keep it from being looked at.
class RecordWait final : public InputWait {
 public:
  RecordWait(Progress& progress, Console& console, Keyboard& keyboard)
      : progress_(progress), console_(console), keyboard_(keyboard) {}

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

  bool escape() const { return escape_; }

 private:
  Progress& progress_;
  Console& console_;
  Keyboard& keyboard_;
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

 private:
  OutputFile& output_;
  RunFilter filter_;
};

// The text mode of an input with no line end in its first block, when no
// mode was given: DOS text for a person at the terminal who named both
// files, Linux text in a pipeline or a script.
TextMode mode_without_line_end(const Settings& settings, const Console& console) {
  return console.is_terminal() && !settings.input_is_stdin && !settings.output_is_stdout
             ? TextMode::kDos
             : TextMode::kLinux;
}

// The settings of a run whose input decides its text mode, and the output's
// line ends with them.
Settings decided_settings(const Settings& given, TextMode mode, OutputFile& output) {
  Settings decided = given;
  apply_text_mode(decided, mode);
  output.set_text_mode(mode);
  return decided;
}

// The one pass, with the grouping chosen once for the whole run.
template <class Step>
RunEnd pass_over_records(const Settings& given, Console& console, Keyboard& keyboard,
                         OpenFiles& files) {
  show_pass_start(given, console);
  Progress progress(console);
  progress.start();
  console.flush();

  LineReader reader(files.input.fd(), LineReader::kDefaultBlock, given.text_mode);
  RecordWait wait(progress, console, keyboard);
  reader.set_wait(&wait);
  // With no text mode given, the first block read decides it (a pipe is
  // not read further to decide).
  std::optional<Settings> decided;
  if (!given.text_mode_given) {
    const TextMode mode = reader.decide_text_mode(mode_without_line_end(given, console));
    if (reader.stopped()) return escape_ending(console, files, progress);
    decided = decided_settings(given, mode, files.output);
  }
  const Settings& settings = decided ? *decided : given;
  Step grouping(settings, files.output);
  search::LineFilter filter(settings.expression, settings.ignore_case, settings.invert);
  const bool filtering = !settings.expression.items().empty();
  const LineSelection lines(settings);
  const bool all_lines = lines.all();
  const bool quiet = settings.quiet;
  const bool trim = settings.trims_blanks();
  int64_t records = 0;

  const ProgressOnUnwind progress_on_unwind(progress);
  auto escape_pressed = [&] { return escape_ending(console, files, progress); };
  auto signalled = [&](int signal_number) { return signal_ending(files, progress, signal_number); };

  // Quiet, from a regular file to a regular file, the output's full
  // buffers are written beside the record loop. No count is shown before
  // the end, so what a failed write could come late for is the ending:
  // every ending settles the writes first, and a failure among them ends
  // the run as it would have at the write.
  if (quiet && files.input.is_regular()) files.output.write_behind();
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
      while (reader.next(&line)) {
        if (trim) line = without_trailing_blanks(line);
        if (keyboard.poll().is_escape()) return escape_pressed();
        if (int signal_number = signals::received()) return signalled(signal_number);
        ++records;
        if ((all_lines || lines.selected(records)) && (!filtering || filter.keep(line)))
          grouping.take(line);
        if (!quiet) progress.refresh(records, grouping.dups(), grouping.written());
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
  // input, and DOS text was asked for.
  return finished_ending(
      console, files, progress, {records, grouping.dups(), grouping.written()}, reader.end_mark(),
      given.text_mode_given && records + header_read == 1 && reader.first_line_held_line_feed());
}

}  // namespace

RunEnd filter_records(const Settings& given, Console& console, Keyboard& keyboard,
                      OpenFiles& files) {
  // A regular file's first block decides its text mode before the pass is
  // chosen; another input's is decided by the one pass as it reads it.
  std::optional<Settings> decided;
  if (!given.text_mode_given && files.input.is_regular()) {
    std::vector<char> first(LineReader::kDefaultBlock);
    const size_t size = files.input.peek(first.data(), first.size());
    decided = decided_settings(
        given,
        text_mode_of(std::string_view(first.data(), size), mode_without_line_end(given, console)),
        files.output);
  }
  const Settings& settings = decided ? *decided : given;
  if (parallel_pass_applies(settings, console, keyboard, files))
    return run_parallel_pass(settings, console, keyboard, files);
  if (needs_run_filter(settings))
    return pass_over_records<RunGrouping>(settings, console, keyboard, files);
  return pass_over_records<PlainGrouping>(settings, console, keyboard, files);
}

}  // namespace siftone
