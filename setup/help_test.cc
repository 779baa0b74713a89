#include "setup/help.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/testing.h"
#include "setup/texts.h"

namespace siftone {
namespace {

using testing::CapturedConsole;
using testing::ScriptedKeyboard;
using Entry = ScriptedKeyboard::Entry;

std::string page_text(const auto& page) {
  std::string text;
  for (std::string_view line : page) text.append(line).append("\n");
  return text;
}

const std::string kPrompt = "-- more -- -- press any key, Esc to abort";

// Redirected, a stop is the prompt, the key's line end, and nothing else.
TEST(Pager, StopsOfTheHelpRedirected) {
  const std::string page1 = page_text(kHelpPage1), page2 = page_text(kHelpPage2),
                    page3 = page_text(kHelpPage3);
  struct Case {
    const char* name;
    std::vector<Entry> keys;
    StopResult result;
    std::string screen;
  } cases[] = {
      {"any keys: all three pages",
       {ScriptedKeyboard::key('x'), ScriptedKeyboard::extended(72)},
       StopResult::kGoOn,
       page1 + kPrompt + "\n" + page2 + kPrompt + "\n" + page3},
      {"Esc at the first stop",
       {ScriptedKeyboard::key(27)},
       StopResult::kEscape,
       page1 + kPrompt + "\nEscape pressed.  Aborting...\n"},
      {"Esc at the second stop",
       {ScriptedKeyboard::key(' '), ScriptedKeyboard::key(27)},
       StopResult::kEscape,
       page1 + kPrompt + "\n" + page2 + kPrompt + "\nEscape pressed.  Aborting...\n"},
      {"no keys at all", {}, StopResult::kEndOfKeys, page1 + kPrompt},
      {"keys end at the second stop",
       {ScriptedKeyboard::key('\r')},
       StopResult::kEndOfKeys,
       page1 + kPrompt + "\n" + page2 + kPrompt},
      {"a signal while waiting",
       {ScriptedKeyboard::signal()},
       StopResult::kSignal,
       page1 + kPrompt},
  };
  for (Case& c : cases) {
    CapturedConsole console;
    ScriptedKeyboard keyboard(c.keys);
    EXPECT_EQ(show_help(console.console(), keyboard), c.result) << c.name;
    EXPECT_EQ(console.text(), c.screen) << c.name;
    EXPECT_EQ(keyboard.left(), 0u) << c.name;
  }
}

// On a terminal the prompt is bright white, erased by the key, and the
// screen is cleared before the next page; typed-ahead keys are dropped
// before every stop.
TEST(Pager, StopOnASmartTerminal) {
  const std::string bright = "\x1b[0;97;40m", normal = "\x1b[0m";
  struct Case {
    const char* name;
    bool clear;
    Entry key;
    StopResult result;
    std::string screen;
  } cases[] = {
      {"a key, clearing", true, ScriptedKeyboard::key('a'), StopResult::kGoOn,
       bright + "msg -- press any key, Esc to abort" + normal + "\r\x1b[K\x1b[H\x1b[2J"},
      {"a key, not clearing", false, ScriptedKeyboard::key('a'), StopResult::kGoOn,
       bright + "msg -- press any key, Esc to abort" + normal + "\r\x1b[K"},
      {"Esc", true, ScriptedKeyboard::key(27), StopResult::kEscape,
       bright + "msg -- press any key, Esc to abort" + normal +
           "\r\x1b[KEscape pressed.  Aborting...\n"},
  };
  for (Case& c : cases) {
    CapturedConsole console(true);
    ScriptedKeyboard keyboard({c.key}, true);
    EXPECT_EQ(pager_prompt(console.console(), keyboard, "msg", c.clear), c.result) << c.name;
    EXPECT_EQ(console.text(), c.screen) << c.name;
    EXPECT_EQ(keyboard.discards(), 1) << c.name;
  }
}

}  // namespace
}  // namespace siftone
