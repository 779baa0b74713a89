// The help screens: three pages with a pager stop between them. Showing
// them is the last thing a run does; the driver decides the status.
#pragma once

#include <array>
#include <string_view>

namespace siftone {

class Console;
class Keyboard;

extern const std::array<std::string_view, 21> kHelpPage1;
extern const std::array<std::string_view, 12> kHelpPage2;
extern const std::array<std::string_view, 18> kHelpPage3;

// --help and -h: the help for a Linux user, written whole to standard
// output (no pager, no screen clearing, no key read).
extern const std::string_view kLinuxHelpText;

// How a pager stop, or the help as a whole, ended.
enum class StopResult {
  kGoOn,       // a key other than Esc (for the help: every page shown)
  kEscape,     // Esc: the abort message is shown
  kEndOfKeys,  // no key can come
  kSignal,     // a terminating signal arrived while waiting
};

// Prints the pages with their stops; returns at the first stop that does
// not go on, or after the last page. On a terminal smaller than 80 columns
// by 25 rows, the pages also stop every screenful within a page, with the
// same prompt, so that no row scrolls away unseen.
StopResult show_help(Console& console, Keyboard& keyboard);

// The pager stop: the message and " -- press any key, Esc to abort" in
// bright white, a wait for a key, the prompt erased (all its rows). Esc
// prints the abort message; with `clear`, the screen is cleared after any
// other key. Continued after a stop, it shows the prompt again.
StopResult pager_prompt(Console& console, Keyboard& keyboard, std::string_view message, bool clear);

}  // namespace siftone
