#include "driver/run.h"

#include <new>
#include <optional>

#include "base/bytes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "base/helpers.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "platform/streams.h"
#include "driver/ending.h"
#include "driver/grouping.h"
#include "driver/progress.h"
#include "driver/texts.h"
#include "search/line_filter.h"
#include "setup/file_setup.h"
#include "setup/help.h"
#include "setup/options.h"
#include "setup/texts.h"
#include "text/line_reader.h"

namespace siftone {

namespace {

constexpr uint16_t kDriverSegment = 0x3C00;
constexpr uint16_t kMemoryOffset = 0x0188;

// Which records /LINES lets through; every record without /LINES.
class LineSelection {
 public:
  explicit LineSelection(const Settings& settings) : all_(settings.line_count == 0) {
    for (size_t i = 0; i < settings.line_count; ++i) {
      const LineRange& range = settings.lines[i];
      if (range.last >= range.first && range.last >= 1) ranges_.push_back(range);
    }
  }
  bool selected(int64_t record) const {
    if (all_) return true;
    for (const LineRange& range : ranges_)
      if (record >= range.first && record <= range.last) return true;
    return false;
  }
  bool all() const { return all_; }

 private:
  bool all_;
  std::vector<LineRange> ranges_;
};

// The line is one of the line reader's, padded.
std::string_view without_trailing_blanks(std::string_view line) {
  if (line.size() <= kPadded) [[likely]]
    return line.substr(0, size_without_trailing_blanks_padded(line.data(), line.size()));
  size_t size = line.size();
  while (size > 0 && line[size - 1] == ' ') --size;
  return line.substr(0, size);
}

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

  void before_block() override { keyboard_.look_soon(); }

  bool before_wait(int* key_fd, int* timeout_ms) override {
    progress_.flush();
    console_.flush();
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

}  // namespace

RunEnd filter_records(const Settings& settings, Console& console, Keyboard& keyboard,
                      OpenFiles& files) {
  console.line(std::string(texts::kWritingOut) + std::string(settings.mode == SelectionMode::kUnique
                                                                 ? texts::kUniqueMode
                                                                 : texts::kDuplicatesMode));
  console.line(time_of_day() + std::string(texts::kBegin));
  Progress progress(console);
  progress.start();
  console.flush();

  LineReader reader(files.input.fd(), LineReader::kDefaultBlock,
                    settings.linux_text ? TextMode::kLinux : TextMode::kDos);
  RecordWait wait(progress, console, keyboard);
  reader.set_wait(&wait);
  Grouping grouping(settings);
  grouping.set_lines_padded();
  search::LineFilter filter(settings.expression, settings.ignore_case, settings.invert);
  const bool filtering = !settings.expression.items().empty();
  const LineSelection lines(settings);
  const bool all_lines = lines.all();
  const bool quiet = settings.quiet;
  int64_t records = 0;

  // An interrupted read or a fatal error leaves through here: the
  // refreshes not yet shown come first.
  struct FlushOnUnwind {
    Progress& progress;
    ~FlushOnUnwind() {
      if (std::uncaught_exceptions() > 0) progress.finish();
    }
  } flush_on_unwind{progress};

  auto escape_pressed = [&] {
    files.output.settle();
    progress.finish();
    console.line(texts::kEscapeMessage);
    console.line(time_of_day() + std::string(texts::kDone));
    return RunEnd{Ending::kEscape};
  };
  auto signalled = [&](int signal_number) {
    files.output.settle();
    progress.finish();
    return RunEnd{Ending::kSignal, signal_number};
  };

  // Quiet, from a regular file to a regular file, the output's full
  // buffers are written beside the record loop. No count is shown before
  // the end, so what a failed write could come late for is the ending:
  // every ending settles the writes first, and a failure among them ends
  // the run as it would have at the write.
  if (quiet && files.input.is_regular()) files.output.write_behind();
  std::string_view line;
  try {
    while (reader.next(&line)) {
      line = without_trailing_blanks(line);
      if (keyboard.poll().is_escape()) return escape_pressed();
      if (int signal_number = signals::received()) return signalled(signal_number);
      ++records;
      if ((all_lines || lines.selected(records)) && (!filtering || filter.keep(line)))
        files.output.write_line_if(line, grouping.take(line));
      if (!quiet) progress.refresh(records, grouping.dups(), grouping.written());
    }
  } catch (...) {
    files.output.settle();
    throw;
  }
  if (wait.escape()) return escape_pressed();
  if (int signal_number = signals::received()) return signalled(signal_number);
  files.input.close();
  files.output.close();
  progress.flush();
  console.progress_line(progress_text(records, grouping.dups(), grouping.written()), true);
  console.line();
  console.line(time_of_day() + std::string(texts::kDone));
  RunEnd end{Ending::kFinished};
  end.one_record_with_line_feeds = records == 1 && reader.first_line_held_line_feed();
  return end;
}

namespace {

// The help pages end the run: left early or shown whole, the ending is the
// one that asked for them, unless a signal came at a stop.
RunEnd help_and_end(Console& console, Keyboard& keyboard, Ending ending) {
  if (show_help(console, keyboard) == StopResult::kSignal)
    return {Ending::kSignal, signals::received()};
  return {ending};
}

// The ending that a set-up outcome other than kReady leads to.
RunEnd end_of_setup(const SetupOutcome& setup, Console& console, Keyboard& keyboard) {
  switch (setup.kind) {
    case SetupOutcome::kHelpAsked: return help_and_end(console, keyboard, Ending::kHelpAsked);
    case SetupOutcome::kError:
      if (setup.clear_screen) console.clear_screen();
      console.show_line(setup.message);
      return help_and_end(console, keyboard, Ending::kSetupError);
    case SetupOutcome::kRefused: console.show_line(setup.message); return {Ending::kRefused};
    case SetupOutcome::kQuit: return {Ending::kQuit};
    case SetupOutcome::kNoAnswer: return {Ending::kNoAnswer};
    case SetupOutcome::kSignal: return {Ending::kSignal, signals::received()};
    case SetupOutcome::kReady:
    case SetupOutcome::kFatal: break;
  }
  return {Ending::kFatal};
}

// The report, and on a console that a person watches, a pause until a key.
// True when a terminating signal ended the pause.
bool fatal_report(const FatalError& error, Console& console, Keyboard& keyboard) {
  console.line();
  console.line(error.cause + std::string(texts::kInModule) +
               location_text(error.segment, error.offset));
  if (!keyboard.is_terminal() || !console.is_terminal()) return false;
  console.line();
  console.text(texts::kHitAnyKey);
  console.flush();
  signals::sleep_ms(250);
  keyboard.discard_typeahead();
  Key key;
  WaitResult result;
  while ((result = keyboard.wait(&key)) == WaitResult::kResumed) {
    console.look_at_terminal();
    console.resumed(true);
    console.text(texts::kHitAnyKey);
    console.flush();
  }
  console.line();
  return result == WaitResult::kSignal;
}

// Closes the output. A terminating signal may end a wait for it: what it
// did not take is dropped (the run ends by the signal).
std::optional<FatalError> close_output(OutputFile& output, RunEnd* end) {
  try {
    output.close();
  } catch (const FatalError& error) {
    return error;
  } catch (const signals::Interrupted& interrupted) {
    if (end->ending != Ending::kSignal) *end = {Ending::kSignal, interrupted.signal_number};
  }
  return std::nullopt;
}

}  // namespace

int run_siftone(const std::string& option_words, const std::vector<std::string>& args) {
  signals::install();
  FirstLook look;
  std::optional<FatalError> fatal;
  try {
    look = look_at_command_line(option_words, args);
  } catch (const std::bad_alloc&) {
    fatal = FatalError{std::string(texts::kOutOfStringSpace), kDriverSegment, kMemoryOffset};
  }
  if (!fatal && look.version) {
    DescriptorSink standard_output(kStandardOutput);
    return standard_output.write(std::string(texts::kVersionLine) + "\n") ? kExitNormal
                                                                          : kExitFatal;
  }
  Settings settings;
  settings.input_is_stdin = look.input_is_stdin;
  settings.output_is_stdout = look.output_is_stdout;

  // With the data on standard output the console is standard error; with
  // the data on standard input the keys come from the terminal beside it.
  std::optional<KeysBesideData> keys_beside_data;
  if (settings.input_is_stdin) keys_beside_data.emplace();
  StdinKeyboard keyboard(keys_beside_data ? keys_beside_data->fd() : kStandardInput);
  DescriptorSink console_sink(settings.output_is_stdout ? kStandardError : kStandardOutput);
  const bool smart = console_sink.is_smart_terminal();
  int rows = 25, columns = 80;
  if (smart) console_sink.size(&rows, &columns);
  Console console(console_sink, smart, rows, columns);
  OpenFiles files;

  RunEnd end;
  try {
    console.clear_screen();
    console.line(texts::kTitleLine);
    if (!fatal) {
      SetupOutcome setup = run_setup(option_words, args, settings, console, keyboard, files);
      if (setup.kind == SetupOutcome::kReady) {
        end = filter_records(settings, console, keyboard, files);
      } else if (setup.kind == SetupOutcome::kFatal) {
        fatal = setup.fatal;
      } else {
        end = end_of_setup(setup, console, keyboard);
      }
    }
  } catch (const signals::Interrupted& interrupted) {
    end = {Ending::kSignal, interrupted.signal_number};
  } catch (const FatalError& error) {
    fatal = error;
  } catch (const std::bad_alloc&) {
    fatal = FatalError{std::string(texts::kOutOfStringSpace), kDriverSegment, kMemoryOffset};
  }

  // Every ending closes the files. The output keeps every line selected so
  // far, unless its own write failed: then what its buffer holds is lost.
  // A terminating signal ends the report's pause: the run ends by it.
  auto report = [&](const FatalError& error) {
    if (fatal_report(error, console, keyboard))
      end = {Ending::kSignal, signals::received()};
    else if (end.ending != Ending::kSignal)
      end = {Ending::kFatal};
  };
  if (fatal) {
    if (files.output.failed()) {
      files.output.abandon();
    } else {
      close_output(files.output, &end);  // a second failure is not reported
    }
    files.input.close();
    report(*fatal);
  } else if (std::optional<FatalError> error = close_output(files.output, &end)) {
    report(*error);
  }
  files.input.close();
  // A signal at a prompt leaves the cursor after it: the shell's prompt
  // starts on a line of its own.
  if (end.ending == Ending::kSignal && !console.at_line_start()) console.line();
  console.flush();
  keyboard.restore();
  if (end.ending == Ending::kFinished && end.one_record_with_line_feeds) {
    DescriptorSink standard_error(kStandardError);
    standard_error.write(texts::linux_text_hint(
        standard_error.is_terminal() ? printable(settings.input_path) : settings.input_path));
  }
  return exit_status(end);
}

}  // namespace siftone
