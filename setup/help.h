// The help screens: three pages with a pager stop between them. They end
// the run.
#pragma once

#include <array>
#include <string_view>

namespace siftone {

class Console;
class Keyboard;

inline constexpr std::string_view kEscapeMessage = "Escape pressed.  Aborting...";

extern const std::array<std::string_view, 21> kHelpPage1;
extern const std::array<std::string_view, 12> kHelpPage2;
extern const std::array<std::string_view, 18> kHelpPage3;

// Prints the pages with their stops and ends the run with `status` (also
// when the user leaves with Esc at a stop).
[[noreturn]] void show_help(Console& console, Keyboard& keyboard, int status);

// The pager stop: the message and " -- press any key, Esc to abort" in
// bright white, a wait for a key, the prompt erased. Esc prints the abort
// message and ends the run with `status`; with `clear`, the screen is
// cleared after the key.
void pager_prompt(Console& console, Keyboard& keyboard, std::string_view message, bool clear,
                  int status);

}  // namespace siftone
