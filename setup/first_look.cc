#include "setup/first_look.h"

#include <string_view>

#include "platform/console.h"
#include "platform/streams.h"
#include "setup/args.h"
#include "setup/interpreter.h"
#include "setup/settings.h"

namespace siftone {

namespace {

// The first look shows nothing.
class NoSink final : public ConsoleSink {
 public:
  bool write(std::string_view) override { return true; }
  bool is_terminal() const override { return false; }
};

}  // namespace

void default_streams(Settings& settings, bool stdin_is_terminal) {
  if (settings.input_name.empty() && !stdin_is_terminal) {
    settings.input_name.assign(1, '-');
    settings.input_path.assign(1, '-');
  }
  if (!settings.input_name.empty() && settings.output_name.empty()) {
    settings.output_name.assign(1, '-');
    settings.output_path.assign(1, '-');
  }
}

void settle_silence(Settings& settings) {
  if (settings.output_is_stdout && !settings.silent_given) settings.silent = true;
}

FirstLook look_at_command_line(const std::string& option_words,
                               const std::vector<std::string>& args, bool stdin_is_terminal) {
  ArgumentList list = argument_list(option_words, args);
  Settings scratch;
  NoSink nothing;
  Console console(nothing, false);
  FirstLook look;
  const InterpretResult::Kind kind = interpret(list, scratch, console).kind;
  look.version = kind == InterpretResult::kVersion;
  look.linux_help = kind == InterpretResult::kLinuxHelp;
  if (kind == InterpretResult::kDone) default_streams(scratch, stdin_is_terminal);
  look.input_is_stdin = names_standard_stream(scratch.input_path, kStandardInput);
  look.output_is_stdout = names_standard_stream(scratch.output_path, kStandardOutput);
  scratch.output_is_stdout = look.output_is_stdout;
  if (kind == InterpretResult::kDone) settle_silence(scratch);
  look.silent = scratch.silent && kind != InterpretResult::kHelp;
  return look;
}

}  // namespace siftone
