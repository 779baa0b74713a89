#include "setup/run_setup.h"

#include <utility>

#include "platform/console.h"
#include "platform/streams.h"
#include "setup/args.h"
#include "setup/field_names.h"
#include "setup/file_setup.h"
#include "setup/first_look.h"
#include "setup/interpreter.h"
#include "setup/texts.h"

namespace siftone {

SetupOutcome run_setup(const std::string& option_words, const std::vector<std::string>& args,
                       const FirstLook& look, RunPlan* run_plan, Console& console,
                       Keyboard& keyboard, OpenFiles& files) {
  ArgumentList list = argument_list(option_words, args);
  CommandLine command_line;
  command_line.input_is_stdin = look.input_is_stdin;
  command_line.output_is_stdout = look.output_is_stdout;

  InterpretResult result = interpret(list, command_line, console);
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

  default_streams(command_line, is_terminal(kStandardInput));
  command_line.console_is_terminal = console.is_terminal();
  Planned planned = plan(std::move(command_line));
  const std::optional<Refusal>& refusal = planned.refusal;
  auto refused = [&] {
    return SetupOutcome::error(refusal->message, refusal->line, refusal->clear_screen);
  };
  if (refusal && refusal->of == Refusal::kRunRules) return refused();
  console.show(planned.listing);
  if (refusal && refusal->of == Refusal::kSearch) return refused();

  *run_plan = std::move(planned.plan);
  SetupOutcome files_outcome =
      set_up_files(run_plan->files, run_plan->text_mode, console, keyboard, files);
  if (files_outcome.kind != SetupOutcome::kReady) return files_outcome;
  for (const std::string& line : planned.range_echo) console.line(line);
  if (refusal) return refused();
  // Field ranges by name: the header read now, before the output is
  // emptied, so that a name it does not hold leaves an existing output as
  // it was.
  if (!run_plan->field_names.empty()) {
    const std::optional<std::string> header =
        read_header_line(files.input.fd(), run_plan->text_mode);
    if (!header)
      return SetupOutcome::error(Message(texts::kFieldNamesNeedFile),
                                 texts::range_line(texts::kFieldNamesNeedFileLine));
    if (std::optional<Refusal> named = name_fields(*run_plan, *header))
      return SetupOutcome::error(named->message, named->line);
  }
  files.output_channel.commit();
  // A regular output takes its blocks ahead of the writes.
  files.output_channel.keep_room_ahead();
  return SetupOutcome::of(SetupOutcome::kReady);
}

}  // namespace siftone
