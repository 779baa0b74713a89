#include "driver/run.h"

#include <cerrno>
#include <csignal>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "driver/ending.h"
#include "driver/record_loop.h"
#include "driver/texts.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "platform/streams.h"
#include "setup/file_setup.h"
#include "setup/first_look.h"
#include "setup/help.h"
#include "setup/plan.h"
#include "setup/run_setup.h"
#include "setup/texts.h"

namespace siftone {

namespace {

// Memory ran out anywhere in the run.
FatalError out_of_memory() {
  return {texts::kOutOfStringSpace, location::kDriver, location::kDriverMemory, ENOMEM};
}

// A file's name in a line on standard error: as given, "-" as the stream.
std::string name_in_line(const std::string& path, bool input) {
  if (path == "-") return input ? "standard input" : "standard output";
  return path;
}

// The line on standard error for the fatal error report: the file the
// failing step worked on and the system's cause, where they are known.
Message fatal_line(const FatalError& error, const FilePlan& files) {
  std::string name = error.file_name;
  if (name.empty() && error.part == location::kFiles) {
    switch (error.step) {
      case location::kOpenOutput:
      case location::kCommitOutput:
      case location::kWriteOutput:
      case location::kCloseOutput: name = name_in_line(files.output_path, false); break;
      case location::kReadInput: name = name_in_line(files.input_path, true); break;
      default: break;
    }
  }
  std::string cause;
  if (error.error_number != 0) {
    cause = system_cause(error.error_number);
  } else if (error.cause == texts::kOutOfStringSpace) {
    cause = system_cause(ENOMEM);
  } else if (error.part == location::kSetup && error.step == location::kSameFile) {
    cause = error.cause + std::string(texts::kSameFileMeaning);
  } else {
    cause = error.cause;
  }
  Message line;
  if (!name.empty()) line.outside(name).own(": ");
  return line.own(cause);
}

// "siftone: ", the line, a line end; the pieces from outside printable on
// a terminal.
std::string stderr_line(const Message& line, bool terminal) {
  std::string text = "siftone: ";
  line.for_each_piece([&](std::string_view piece, bool outside) {
    text += outside && terminal ? printable(piece) : std::string(piece);
  });
  return text + "\n";
}

// --version and --help: the text on standard output, ended as a run is
// ended: a reader gone as SIGPIPE ends a filter (no line), a signal by its
// status, a failed write with its line on standard error.
int answer_on_standard_output(std::string_view text) {
  DescriptorSink standard_output(kStandardOutput);
  if (standard_output.write(text)) return kExitNormal;
  if (const int signal_number = signals::received()) return kExitSignalBase + signal_number;
  const int error_number = standard_output.write_error();
  if (error_number == 0) return kExitSignalBase + SIGPIPE;
  DescriptorSink standard_error(kStandardError);
  Message line;
  line.own(name_in_line("-", false)).own(": ").own(system_cause(error_number));
  standard_error.write(stderr_line(line, false));
  return kExitFatal;
}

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
      // The help pages are for a person at the terminal; a script gets the
      // message and the line on standard error.
      if (!console.is_terminal()) return {Ending::kSetupError};
      return help_and_end(console, keyboard, Ending::kSetupError);
    case SetupOutcome::kRefused: console.show_line(setup.message); return {Ending::kRefused};
    case SetupOutcome::kQuit: return {Ending::kQuit};
    case SetupOutcome::kNoAnswer: return {Ending::kNoAnswer};
    case SetupOutcome::kSignal: return {Ending::kSignal, signals::received()};
    case SetupOutcome::kReady: break;
  }
  return {Ending::kFatal};
}

// The report, and on a console that a person watches, a pause until a key.
// True when a terminating signal ended the pause.
bool fatal_report(const FatalError& error, Console& console, Keyboard& keyboard) {
  console.line();
  console.line(error.cause + std::string(texts::kInModule) + location_text(error.part, error.step));
  // Only where standard input and the console are both the terminal: a
  // run whose standard input is redirected does not stop for a key.
  if (!is_terminal(kStandardInput) || !keyboard.is_terminal() || !console.is_terminal())
    return false;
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
    look = look_at_command_line(option_words, args, is_terminal(kStandardInput));
  } catch (const std::bad_alloc&) {
    fatal = out_of_memory();
  }
  if (!fatal && look.version)
    return answer_on_standard_output(std::string(texts::kVersionLine) + "\n");
  if (!fatal && look.linux_help) return answer_on_standard_output(kLinuxHelpText);
  RunPlan plan;

  // With the data on standard output the console is standard error. Keys
  // come from a terminal only: standard input when it is one (and not the
  // data), else the terminal the console is shown on. A redirected
  // standard input is never read as keys.
  const int console_fd = look.output_is_stdout ? kStandardError : kStandardOutput;
  const bool stdin_is_terminal = is_terminal(kStandardInput);
  std::optional<KeysBesideData> keys_beside_data;
  if (look.input_is_stdin || !stdin_is_terminal)
    keys_beside_data.emplace(look.silent ? -1 : console_fd);
  StdinKeyboard keyboard(keys_beside_data ? keys_beside_data->fd() : kStandardInput);
  // The overwrite prompt of a console that no one sees on a terminal takes
  // its answer from a line of a redirected standard input that is not the
  // data.
  std::optional<LineAnswers> line_answers;
  if (!keyboard.is_terminal() && !stdin_is_terminal && !look.input_is_stdin)
    line_answers.emplace(kStandardInput);
  Keyboard& answers = line_answers ? static_cast<Keyboard&>(*line_answers) : keyboard;
  // A silent run has no console at all.
  DescriptorSink console_stream(console_fd);
  NullSink silent_sink;  // a silent run's console: nothing is shown
  ConsoleSink& console_sink = look.silent ? static_cast<ConsoleSink&>(silent_sink) : console_stream;
  // The data written to the console's own terminal: no row is redrawn over them.
  const bool beside_data = look.output_is_stdout && same_terminal(kStandardOutput, console_fd);
  const bool smart = !look.silent && console_stream.is_smart_terminal() && !beside_data;
  int rows = 25, columns = 80;
  if (smart) console_stream.size(&rows, &columns);
  Console console(console_sink, smart, rows, columns);
  if (beside_data) console.show_beside_data();
  // The one line on standard error of a failure or a refusal, written
  // after the console's last line.
  Message complaint;
  OpenFiles files;

  bool ran = false;  // the set-up was ready: the record loop ran
  // A fatal error of the set-up or of the record loop, and a wait of the
  // files that a signal cut short, unwind to the catches here.
  RunEnd end;
  try {
    console.clear_screen();
    console.line(texts::kTitleLine);
    if (!fatal) {
      SetupOutcome setup = run_setup(option_words, args, look, &plan, console, answers, files);
      if (setup.kind == SetupOutcome::kReady) {
        ran = true;
        end = filter_records(plan, console, keyboard, files);
      } else {
        end = end_of_setup(setup, console, keyboard);
        complaint = setup.line;
      }
    }
  } catch (const signals::Interrupted& interrupted) {
    end = {Ending::kSignal, interrupted.signal_number};
  } catch (const FatalError& error) {
    fatal = error;
  } catch (const std::bad_alloc&) {
    fatal = out_of_memory();
  }
  // A console that could not be written (its file full) fails the run as
  // a failed write of the output does.
  console.flush();
  if (!fatal && end.ending != Ending::kSignal && console.write_error() != 0)
    fatal = console.write_failure();

  // Every ending closes the files. The output keeps every line selected so
  // far, unless its own write failed: then what its buffer holds is lost.
  // A terminating signal ends the report's pause: the run ends by it.
  auto report = [&](const FatalError& error) {
    complaint = fatal_line(error, plan.files);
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
  // starts on a line of its own; so does the line on standard error where
  // it follows the console's text in the same stream (the console on
  // standard error, or 2>&1).
  const bool line_follows_console = !complaint.empty() && (console_fd == kStandardError ||
                                                           same_stream(console_fd, kStandardError));
  if ((end.ending == Ending::kSignal || line_follows_console) && !console.at_line_start())
    console.line();
  console.flush();
  keyboard.restore();
  DescriptorSink standard_error(kStandardError);
  if (!complaint.empty())
    standard_error.write(stderr_line(complaint, standard_error.is_terminal()));
  if (end.ending == Ending::kFinished && end.one_record_with_line_feeds && !look.silent) {
    standard_error.write(texts::linux_text_hint(
        standard_error.is_terminal() ? printable(plan.files.input_path) : plan.files.input_path));
  }
  if (end.ending == Ending::kFinished && end.end_mark_at >= 0 && !look.silent) {
    standard_error.write(texts::end_of_file_mark_hint(
        standard_error.is_terminal() ? printable(plan.files.input_path) : plan.files.input_path,
        end.end_mark_at, end.after_end_mark));
  }
  // uniq's short options typed by habit, where their DOS meaning did
  // nothing: said even in a silent run, whose output they may have left
  // other than meant.
  if (ran && plan.dash_c_did_nothing) standard_error.write(texts::kDashCWarning);
  if (ran && plan.dash_i_did_nothing) standard_error.write(texts::kDashIWarning);
  // What the data showed: input not sorted on its key, CSV quotes that do
  // not close.
  if (end.ending == Ending::kFinished && end.runs_back > 0) {
    standard_error.write(texts::unsorted_input_warning(
        standard_error.is_terminal() ? printable(plan.files.input_path) : plan.files.input_path,
        end.runs_back));
  }
  if (end.ending == Ending::kFinished && end.unclosed_quote_lines > 0) {
    standard_error.write(texts::unclosed_quotes_warning(
        standard_error.is_terminal() ? printable(plan.files.input_path) : plan.files.input_path,
        end.unclosed_quote_lines));
  }
  return exit_status(end);
}

}  // namespace siftone
