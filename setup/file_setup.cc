#include "setup/file_setup.h"

#include <string>

#include "dos/console.h"
#include "dos/helpers.h"
#include "dos/keyboard.h"
#include "setup/texts.h"

namespace siftone {

namespace {

enum class Answer { kOverwrite, kAppend, kQuit, kNoAnswer, kSignal };

// Asks until the answer is one of the accepted letters ("N" acts as "Q").
Answer overwrite_prompt(const Settings& settings, Console& console, Keyboard& keyboard) {
  for (;;) {
    console.line(texts::output_exists(settings.output_name));
    console.text(texts::kOverwriteQuestion);
    console.flush();
    Key key;
    switch (keyboard.wait(&key)) {
      case WaitResult::kKey: break;
      case WaitResult::kEndOfKeys: return Answer::kNoAnswer;
      case WaitResult::kSignal: return Answer::kSignal;
    }
    console.text(key.view());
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

SetupOutcome set_up_files(const Settings& settings, Console& console, Keyboard& keyboard,
                          OpenFiles& files) {
  if (settings.output_name.empty())
    return SetupOutcome::error(std::string(texts::kNotEnoughParameters));
  console.line(std::string(texts::kInputEcho) + settings.input_name);
  if (!files.input.open(settings.input_path))
    return SetupOutcome::error(std::string(texts::kInputNotFound));
  console.line(std::string(texts::kOutputEcho) + settings.output_name);

  const bool exists = file_exists(settings.output_path);
  Answer answer = Answer::kOverwrite;
  switch (settings.disposition) {
    case Disposition::kRefuse:
      if (exists)
        return SetupOutcome::of(SetupOutcome::kRefused, std::string(texts::kOutputExistsRefused));
      // Nothing to refuse: the new file is written.
      break;
    case Disposition::kAsk:
      if (exists) answer = overwrite_prompt(settings, console, keyboard);
      break;
    case Disposition::kOverwrite: break;
    case Disposition::kAppend: answer = Answer::kAppend; break;
  }
  switch (answer) {
    case Answer::kQuit: return SetupOutcome::of(SetupOutcome::kQuit);
    case Answer::kNoAnswer: return SetupOutcome::of(SetupOutcome::kNoAnswer);
    case Answer::kSignal: return SetupOutcome::of(SetupOutcome::kSignal);
    case Answer::kOverwrite:
    case Answer::kAppend: break;
  }

  // The output must never be the input under another name: opening it for
  // writing would destroy the input.
  if (files.input.is_same_file(settings.output_path))
    throw FatalError{std::string(texts::kFileAlreadyOpen), location::kSetup, location::kSameFile};
  console.flush();  // the open of a FIFO waits for its reader
  files.output.open(settings.output_path, answer == Answer::kAppend ? OutputFile::Mode::kAppend
                                                                    : OutputFile::Mode::kFromStart);
  return SetupOutcome::of(SetupOutcome::kReady);
}

}  // namespace siftone
