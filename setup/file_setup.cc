#include "setup/file_setup.h"

#include <cerrno>
#include <string>

#include "base/fatal_error.h"
#include "base/helpers.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/output_pipe.h"
#include "platform/streams.h"
#include "setup/texts.h"

namespace siftone {

namespace {

enum class Answer { kOverwrite, kAppend, kQuit, kNoAnswer, kSignal };

// Asks until the answer is one of the accepted letters ("N" acts as "Q").
// Continued in the foreground after a stop, it asks again below what the
// shell wrote.
Answer overwrite_prompt(const FilePlan& plan, Console& console, Keyboard& keyboard) {
  for (;;) {
    console.show_line(texts::output_exists(plan.output_name));
    console.text(texts::kOverwriteQuestion);
    console.flush();
    Key key;
    switch (keyboard.wait(&key)) {
      case WaitResult::kKey: break;
      case WaitResult::kResumed:
        console.look_at_terminal();
        console.resumed(true);
        continue;
      case WaitResult::kEndOfKeys: return Answer::kNoAnswer;
      case WaitResult::kSignal: return Answer::kSignal;
    }
    // Enter is echoed as the start of the line end that follows it (the
    // cursor back to column 1), as on the DOS screen; every other key as
    // a text from outside. An empty answer line shows nothing.
    if (key.view() == "\n") {
    } else if (key.view() == "\r") {
      console.text(key.view());
    } else {
      console.outside_text(key.view());
    }
    console.line();
    switch (upper_char(key.bytes[0])) {
      case 'Q':
      case 'N': return Answer::kQuit;
      case 'O': return Answer::kOverwrite;
      case 'A': return Answer::kAppend;
      default: break;
    }
  }
}

}  // namespace

SetupOutcome set_up_files(const FilePlan& plan, TextMode text, Console& console, Keyboard& keyboard,
                          OpenFiles& files) {
  if (plan.input_name.empty() || plan.output_name.empty())
    return SetupOutcome::error(texts::kNotEnoughParameters, texts::not_enough_parameters_line());
  console.show_line(Message(texts::kInputEcho).outside(plan.input_name));
  // A failed open leaves the errno of its call; a directory fails without
  // one.
  errno = 0;
  const bool input_open = plan.input_is_stdin ? files.input.use_descriptor(kStandardInput)
                                              : files.input.open(plan.input_path);
  if (!input_open) {
    const int err = errno != 0 ? errno : EISDIR;
    return SetupOutcome::error(texts::kInputNotFound,
                               texts::file_line(plan.input_path, system_cause(err)));
  }
  console.show_line(Message(texts::kOutputEcho).outside(plan.output_name));

  // Standard output, a pipe, a FIFO or a device holds nothing that writing
  // could destroy: it is neither asked about nor refused, only written.
  const bool exists = !plan.output_is_stdout && !holds_nothing_to_overwrite(plan.output_path) &&
                      file_exists(plan.output_path);
  Answer answer = Answer::kOverwrite;
  switch (plan.disposition) {
    case Disposition::kRefuse:
      if (exists)
        return SetupOutcome::of(SetupOutcome::kRefused, texts::kOutputExistsRefused,
                                texts::output_exists_refused_line(plan.output_path));
      // Nothing to refuse: the new file is written.
      break;
    case Disposition::kAsk:
      if (exists) answer = overwrite_prompt(plan, console, keyboard);
      break;
    case Disposition::kOverwrite: break;
    case Disposition::kAppend: answer = Answer::kAppend; break;
  }
  switch (answer) {
    // The user's own answer: no line on standard error, only the status.
    case Answer::kQuit: return SetupOutcome::of(SetupOutcome::kQuit);
    case Answer::kNoAnswer:
      return SetupOutcome::of(SetupOutcome::kNoAnswer, {}, texts::no_answer_line(plan.output_path));
    case Answer::kSignal: return SetupOutcome::of(SetupOutcome::kSignal);
    case Answer::kOverwrite:
    case Answer::kAppend: break;
  }

  // The output must never be the input under another name: opening it for
  // writing would destroy the input, and appending to it would feed the
  // input. Nor may the input be standard output's pipe or FIFO, which the
  // run itself holds open for writing (the console or the data): its read
  // would wait for the run's own bytes.
  if (plan.output_is_stdout ? files.input.is_same_regular_file(kStandardOutput)
                            : files.input.is_same_file(plan.output_path))
    throw FatalError{std::string(texts::kFileAlreadyOpen), location::kSetup, location::kSameFile, 0,
                     plan.input_path};
  if (names_standard_output_pipe(plan.input_path))
    throw FatalError{std::string(texts::kFileAlreadyOpen), location::kSetup, location::kOutputPipe,
                     0, plan.input_path};
  // An input that decides its text mode decides the output's too, before
  // the first line is written (OutputFile::set_text_mode); until then the
  // output is opened as DOS text's is.
  if (text == TextMode::kFromData) text = TextMode::kDos;
  files.output.set_text_mode(text);
  if (plan.output_is_stdout) {
    files.output_channel.use_descriptor(kStandardOutput);
  } else {
    console.flush();  // the open of a FIFO waits for its reader
    files.output_channel.open(
        plan.output_path,
        answer == Answer::kAppend ? OutputChannel::Mode::kAppend : OutputChannel::Mode::kFromStart,
        OutputFile::reads_appended_end(text));
  }
  return SetupOutcome::of(SetupOutcome::kReady);
}

}  // namespace siftone
