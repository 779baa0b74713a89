// The uniq front door's run: the command line, the files opened in GNU
// uniq's order, the pass, and every ending with GNU uniq's words.
#include "uniq/run_uniq.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/signals.h"
#include "platform/streams.h"
#include "text/line_writer.h"
#include "uniq/command_line.h"
#include "uniq/passes.h"
#include "uniq/quoting.h"
#include "uniq/texts.h"

namespace siftone::uniq {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

// "siftone uniq: " and the line, on standard error; the failure's status.
int complain(const std::string& line) {
  DescriptorSink standard_error(kStandardError);
  standard_error.write(std::string(kProgramName) + ": " + line + "\n");
  return kFailure;
}

bool is_write_step(const FatalError& error) {
  return error.part == location::kFiles &&
         (error.step == location::kWriteOutput || error.step == location::kCloseOutput ||
          error.step == location::kCommitOutput);
}

// The line of a failure of the pass: a write, a read, or memory.
int pass_failure(const FatalError& error, const std::string& input_name) {
  if (is_write_step(error))
    return complain(std::string(texts::kWriteError) + ": " + system_cause(error.error_number));
  if (error.cause == siftone::texts::kOutOfStringSpace)
    return complain(std::string(texts::kMemoryExhausted));
  // As GNU uniq words it: the file, never the cause.
  return complain(std::string(texts::kErrorReading) + quoted(input_name));
}

// --help and --version on standard output; a failed write is a write
// error, as GNU uniq has it.
int answer(std::string_view text) {
  DescriptorSink standard_output(kStandardOutput);
  if (standard_output.write(text)) return kSuccess;
  return complain(std::string(texts::kWriteError) + ": " +
                  system_cause(standard_output.write_error()));
}

int run(const UniqCommand& command) {
  // A closed standard output is written to as GNU uniq writes to it (a
  // write error once a line is written), never taken by the input.
  hold_closed_output_streams();
  const std::string& input_name = command.input;
  const std::string& output_name = command.output;
  const bool from_stdin = input_name == "-";
  InputFile input;
  // A directory is opened and its first read fails, after the output was
  // opened (and emptied), as GNU uniq does.
  bool directory = false;
  if (from_stdin ? !input.use_descriptor(kStandardInput) : !input.open(input_name)) {
    const int err = errno;
    directory = from_stdin || is_directory(input_name);
    if (!directory) return complain(shell_quoted(input_name) + ": " + system_cause(err));
  }
  // An output that is the input is refused before it is emptied.
  if (!directory && (output_name == "-" ? input.is_same_regular_file(kStandardOutput)
                                        : input.is_same_file(output_name)))
    return complain(shell_quoted(input_name) + std::string(texts::kSameFile));

  const TextMode mode = command.zero_terminated ? TextMode::kNul : TextMode::kLinux;
  OutputChannel channel;
  OutputFile output(channel, mode);
  try {
    if (output_name == "-") {
      channel.use_descriptor(kStandardOutput);
    } else {
      channel.open(output_name, OutputChannel::Mode::kFromStart,
                   OutputFile::reads_appended_end(mode));
    }
    channel.commit();
    // A regular output takes its blocks ahead of the writes; a signal that
    // ends the run gives back those past its end.
    channel.keep_room_ahead();
    signals::cut_at_size_when_ended(channel.descriptor());
  } catch (const FatalError& error) {
    return complain(shell_quoted(output_name) + ": " + system_cause(error.error_number));
  }
  if (directory) {
    output.abandon();
    return complain(std::string(texts::kErrorReading) + quoted(input_name));
  }

  int status = kSuccess;
  try {
    if (!from_stdin && parallel_pass_applies(input)) {
      parallel_pass(command, input.fd(), output);
    } else {
      one_pass(command, input.fd(), output);
    }
  } catch (const FatalError& error) {
    status = pass_failure(error, input_name);
  } catch (const std::bad_alloc&) {
    status = complain(std::string(texts::kMemoryExhausted));
  }
  try {
    if (output.failed()) {
      output.abandon();
    } else {
      output.close();
    }
  } catch (const FatalError& error) {
    if (status == kSuccess) status = pass_failure(error, input_name);
  }
  signals::cut_at_size_when_ended(-1);
  input.close();
  return status;
}

}  // namespace

int run_uniq(const std::vector<std::string>& words) {
  const UniqParse parsed = parse_uniq_command_line(
      words, OptionRules::from(std::getenv("POSIXLY_CORRECT"), std::getenv("_POSIX2_VERSION")));
  switch (parsed.kind) {
    case UniqParse::kHelp: return answer(texts::kHelp);
    case UniqParse::kVersion: return answer(texts::kVersion);
    case UniqParse::kRefused: {
      DescriptorSink standard_error(kStandardError);
      standard_error.write(parsed.message);
      return kFailure;
    }
    case UniqParse::kRun: break;
  }
  return run(parsed.command);
}

}  // namespace siftone::uniq
