/*
 * Interprets the words into a throwaway command line, with a console that discards its text, and
 * reads the answers off the result. Names left out are filled in before the paths are tested for
 * the standard streams.
 */
#include "setup/first_look.h"

#include "platform/console.h"
#include "platform/streams.h"
#include "setup/args.h"
#include "setup/command_line.h"
#include "setup/interpreter.h"

namespace siftone {

// The input is settled first because the output test reads it: with no names and redirected input
// both become "-", while at a terminal both stay empty.
void default_streams(CommandLine& command_line, bool stdin_is_terminal) {
  if (command_line.input_name.empty() && !stdin_is_terminal) {
    command_line.input_name.assign(1, '-');
    command_line.input_path.assign(1, '-');
  }
  if (!command_line.input_name.empty() && command_line.output_name.empty()) {
    command_line.output_name.assign(1, '-');
    command_line.output_path.assign(1, '-');
  }
}

FirstLook look_at_command_line(const std::string& option_words,
                               const std::vector<std::string>& args, bool stdin_is_terminal) {
  ArgumentList list = argument_list(option_words, args);
  CommandLine scratch;
  NullSink nothing;  // the first look shows nothing
  Console console(nothing, false);
  FirstLook look;
  const InterpretResult::Kind kind = interpret(list, scratch, console).kind;
  look.version = kind == InterpretResult::kVersion;
  look.linux_help = kind == InterpretResult::kLinuxHelp;
  // After a help word or an error the missing names stay empty, so "/?" with redirected input does
  // not count as reading standard input.
  if (kind == InterpretResult::kDone) default_streams(scratch, stdin_is_terminal);
  look.input_is_stdin = names_standard_stream(scratch.input_path, kStandardInput);
  look.output_is_stdout = names_standard_stream(scratch.output_path, kStandardOutput);
  // Data on standard output: silent unless /SILENT or /-SILENT said so (as
  // the plan decides it).
  const bool silent = scratch.silent || (kind == InterpretResult::kDone && look.output_is_stdout &&
                                         !scratch.silent_given);
  look.silent = silent && kind != InterpretResult::kHelp;
  return look;
}

}  // namespace siftone
