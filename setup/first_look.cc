#include "setup/first_look.h"

#include <string_view>

#include "platform/console.h"
#include "platform/streams.h"
#include "setup/args.h"
#include "setup/command_line.h"
#include "setup/interpreter.h"

namespace siftone {

namespace {

// The first look shows nothing.
class NoSink final : public ConsoleSink {
 public:
  bool write(std::string_view) override { return true; }
  bool is_terminal() const override { return false; }
};

}  // namespace

FirstLook look_at_command_line(const std::string& option_words,
                               const std::vector<std::string>& args) {
  ArgumentList list = argument_list(option_words, args);
  CommandLine scratch;
  NoSink nothing;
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
