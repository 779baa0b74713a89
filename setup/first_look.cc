#include "setup/first_look.h"

#include "platform/console.h"
#include "platform/streams.h"
#include "setup/args.h"
#include "setup/command_line.h"
#include "setup/interpreter.h"

namespace siftone {

FirstLook look_at_command_line(const std::string& option_words,
                               const std::vector<std::string>& args) {
  ArgumentList list = argument_list(option_words, args);
  CommandLine scratch;
  NullSink nothing;  // the first look shows nothing
  Console console(nothing, false);
  FirstLook look;
  const InterpretResult::Kind kind = interpret(list, scratch, console).kind;
  look.version = kind == InterpretResult::kVersion;
  look.linux_help = kind == InterpretResult::kLinuxHelp;
  look.silent = scratch.silent && kind != InterpretResult::kHelp;
  look.input_is_stdin = names_standard_stream(scratch.input_path, kStandardInput);
  look.output_is_stdout = names_standard_stream(scratch.output_path, kStandardOutput);
  return look;
}

}  // namespace siftone
