#include "setup/file_setup.h"

#include <string>

#include "dos/console.h"
#include "dos/helpers.h"
#include "dos/keyboard.h"
#include "setup/help.h"

namespace siftone {

namespace {

// Asks until the answer is one of the accepted letters ("N" acts as "Q").
char overwrite_prompt(const Settings& settings, Console& console, Keyboard& keyboard) {
  for (;;) {
    console.line("Output file " + settings.output_name + " already exists.");
    console.text("Overwrite, Append to, or Quit (O,A,Q)? ");
    console.flush();
    Key key = wait_or_end(keyboard, kExitRefused);
    console.text(key.view());
    console.line();
    char answer = upper_char(key.bytes[0]);
    if (answer == 'Q' || answer == 'N' || answer == 'O' || answer == 'A') return answer;
  }
}

}  // namespace

void set_up_files(const Settings& settings, Console& console, Keyboard& keyboard,
                  OpenFiles& files) {
  if (settings.output_name.empty()) {
    console.line("Did not specify enough parameters.");
    show_help(console, keyboard, kExitRefused);
  }
  console.line("Input file name:  " + settings.input_name);
  if (!files.input.open(settings.input_path)) {
    console.line("Input data file not found");
    show_help(console, keyboard, kExitRefused);
  }
  console.line("Output file name: " + settings.output_name);

  const bool exists = file_exists(settings.output_path);
  char choice = 'O';
  switch (settings.disposition) {
    case Disposition::kRefuse:
      if (exists) {
        console.line("Output file already exists.  Specify /OVERWRITE next time");
        throw RunEnd{kExitRefused};
      }
      choice = 'N';
      break;
    case Disposition::kAsk:
      choice = exists ? overwrite_prompt(settings, console, keyboard) : 'O';
      break;
    case Disposition::kOverwrite:
      choice = 'O';
      break;
    case Disposition::kAppend:
      choice = 'A';
      break;
  }
  if ((choice == 'Q' || choice == 'N') && exists) throw RunEnd{kExitNormal};

  // The output must never be the input under another name: opening it for
  // writing would destroy the input.
  if (files.input.is_same_file(settings.output_path))
    throw FatalError{"File already open", location::kSetup, location::kSameFile};
  files.output.open(settings.output_path,
                    choice == 'A' ? OutputFile::Mode::kAppend : OutputFile::Mode::kFromStart);
}

}  // namespace siftone
