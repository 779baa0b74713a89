#include "setup/run_setup.h"

#include "driver/run_checks.h"
#include "platform/console.h"
#include "setup/args.h"
#include "setup/file_setup.h"
#include "setup/interpreter.h"
#include "setup/ranges.h"

namespace siftone {

SetupOutcome run_setup(const std::string& option_words, const std::vector<std::string>& args,
                       Settings& settings, Console& console, Keyboard& keyboard, OpenFiles& files) {
  ArgumentList list = argument_list(option_words, args);

  InterpretResult result = interpret(list, settings, console);
  switch (result.kind) {
    case InterpretResult::kDone: break;
    case InterpretResult::kHelp: return SetupOutcome::of(SetupOutcome::kHelpAsked);
    case InterpretResult::kError: return SetupOutcome::error(result.message);
    case InterpretResult::kSearchError: return SetupOutcome::error(result.message, true);
    // The driver answers --version before it sets up the console; should
    // it come here, the help stands in for it.
    case InterpretResult::kVersion: return SetupOutcome::of(SetupOutcome::kHelpAsked);
  }
  // The run switches that cannot go together, or a run size out of range:
  // refused as the interpreter's own errors are, before any file is opened.
  if (std::optional<Message> refusal = refuse_run_settings(settings))
    return SetupOutcome::error(*refusal);

  Message listing, message;
  bool finished =
      settings.expression.finish(settings.debug, settings.ignore_case, &listing, &message);
  console.show(listing);
  if (!finished) return SetupOutcome::error(message, true);

  SetupOutcome files_outcome = set_up_files(settings, console, keyboard, files);
  if (files_outcome.kind != SetupOutcome::kReady) return files_outcome;
  if (!check_ranges(settings, console, &message)) return SetupOutcome::error(message);
  files.output.commit();
  return SetupOutcome::of(SetupOutcome::kReady);
}

}  // namespace siftone
