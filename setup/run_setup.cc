#include "setup/run_setup.h"

#include "platform/console.h"
#include "platform/streams.h"
#include "setup/args.h"
#include "setup/file_setup.h"
#include "setup/first_look.h"
#include "setup/interpreter.h"
#include "setup/ranges.h"
#include "setup/run_checks.h"
#include "setup/texts.h"

namespace siftone {

namespace {

// The length of a key that takes the whole line.
constexpr int32_t kWholeLine = INT32_MAX;

}  // namespace

void apply_text_mode(Settings& settings, TextMode mode) {
  settings.text_mode = mode;
  settings.text_mode_given = true;
  if (mode != TextMode::kDos && settings.column_count == 0)
    settings.columns[0] = {1, kWholeLine, RangeForm::kEnd};
}

SetupOutcome run_setup(const std::string& option_words, const std::vector<std::string>& args,
                       Settings& settings, Console& console, Keyboard& keyboard, OpenFiles& files) {
  ArgumentList list = argument_list(option_words, args);

  InterpretResult result = interpret(list, settings, console);
  switch (result.kind) {
    case InterpretResult::kDone: break;
    case InterpretResult::kHelp: return SetupOutcome::of(SetupOutcome::kHelpAsked);
    case InterpretResult::kError: return SetupOutcome::error(result.message, result.line);
    case InterpretResult::kErrorOnClearedScreen:
      return SetupOutcome::error(result.message, result.line, true);
    // The driver answers --version and --help before it sets up the
    // console; should they come here, the help pages stand in for them.
    case InterpretResult::kVersion:
    case InterpretResult::kLinuxHelp: return SetupOutcome::of(SetupOutcome::kHelpAsked);
  }
  default_streams(settings, is_terminal(kStandardInput));
  settle_silence(settings);
  // A console that is no terminal (a file, a pipe) shows no progress
  // between the Begin line and the closing counts: a few lines per run.
  if (!console.is_terminal()) settings.quiet = true;

  // The run switches that cannot go together, or a run size out of range:
  // refused as the interpreter's own errors are, before any file is opened.
  if (std::optional<Message> refusal = refuse_run_settings(settings))
    return SetupOutcome::error(*refusal, texts::run_switches_line(*refusal));

  if (settings.text_mode_given) apply_text_mode(settings, settings.text_mode);
  // A silent run shows no progress, as a quiet one.
  if (settings.silent) settings.quiet = true;

  Message listing, message, line;
  bool finished =
      settings.expression.finish(settings.debug, settings.ignore_case, &listing, &message);
  console.show(listing);
  if (!finished) return SetupOutcome::error(message, texts::search_error_line(message), true);

  SetupOutcome files_outcome = set_up_files(settings, console, keyboard, files);
  if (files_outcome.kind != SetupOutcome::kReady) return files_outcome;
  if (!check_ranges(settings, console, &message, &line)) return SetupOutcome::error(message, line);
  files.output.commit();
  return SetupOutcome::of(SetupOutcome::kReady);
}

}  // namespace siftone
