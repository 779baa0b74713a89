#include "setup/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/testing.h"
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

// On a terminal that takes no control sequence, a stop is the prompt, the
// key's line end, and nothing else.
TEST(Pager, StopsOfTheHelpOnADumbTerminal) {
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
    CapturedConsole console(CapturedConsole::kDumbTerminal);
    ScriptedKeyboard keyboard(c.keys);
    EXPECT_EQ(show_help(console.console(), keyboard), c.result) << c.name;
    EXPECT_EQ(console.text(), c.screen) << c.name;
    EXPECT_EQ(keyboard.left(), 0u) << c.name;
  }
}

// Redirected to a file or a pipe, the pages are written whole: no stop,
// no key taken.
TEST(Pager, PagesRedirectedAreWrittenWhole) {
  for (std::vector<Entry> keys : {std::vector<Entry>{}, {ScriptedKeyboard::key(27)}}) {
    CapturedConsole console;
    ScriptedKeyboard keyboard(keys);
    EXPECT_EQ(show_help(console.console(), keyboard), StopResult::kGoOn);
    EXPECT_EQ(console.text(),
              page_text(kHelpPage1) + page_text(kHelpPage2) + page_text(kHelpPage3));
    EXPECT_EQ(keyboard.left(), keys.size());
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
      // Stopped and continued while waiting: the prompt again, below what
      // the shell wrote.
      {"stopped and continued", false, ScriptedKeyboard::resumed(), StopResult::kGoOn,
       bright + "msg -- press any key, Esc to abort" + normal + bright +
           "msg -- press any key, Esc to abort" + normal + "\r\x1b[K"},
  };
  for (Case& c : cases) {
    CapturedConsole console(true);
    ScriptedKeyboard keyboard({c.key, ScriptedKeyboard::key('a')}, true);
    EXPECT_EQ(pager_prompt(console.console(), keyboard, "msg", c.clear), c.result) << c.name;
    EXPECT_EQ(console.text(), c.screen) << c.name;
    EXPECT_EQ(keyboard.discards(), 1) << c.name;
  }
}

// The screen as the rows of text between the pager's prompts: for each
// stop, the rows written since the screen was last seen (after the erased
// prompt before it, or the cleared screen), each line taking as many rows
// as it needs at `columns`.
std::vector<int> rows_before_each_stop(const std::string& screen, int columns) {
  std::vector<int> stops;
  int rows = 0;
  size_t line_columns = 0;
  for (size_t at = 0; at < screen.size();) {
    if (screen.compare(at, 1, "\x1b") == 0) {
      size_t end = at + 2;
      while (end < screen.size() && !isalpha(static_cast<unsigned char>(screen[end]))) ++end;
      const std::string_view sequence(screen.data() + at, end + 1 - at);
      if (sequence == "\x1b[0;97;40m") {  // the prompt's colour: a stop
        stops.push_back(rows);
        at = screen.find("\x1b[0m", end) + 4;
        continue;
      }
      if (sequence == "\x1b[K" || sequence == "\x1b[J" || sequence == "\x1b[2J") rows = 0;
      at = end + 1;
      continue;
    }
    if (screen[at] == '\n') {
      const size_t width = static_cast<size_t>(columns);
      rows += line_columns == 0 ? 1 : static_cast<int>((line_columns + width - 1) / width);
      line_columns = 0;
    } else if (screen[at] != '\r') {
      ++line_columns;
    }
    ++at;
  }
  return stops;
}

// Smaller than 80x25, the pages stop every screenful as well, with the
// same prompt, so that no row scrolls away unseen; at 80x25 and more they
// stop between the pages only.
TEST(Pager, StopsEveryScreenfulOnASmallTerminal) {
  const int kPromptColumns = static_cast<int>(kPrompt.size());
  struct Case {
    int rows, columns;
    size_t stops;  // 0: more than the two between the pages
  } cases[] = {
      {25, 80, 2}, {43, 132, 2}, {24, 80, 2}, {20, 80, 3}, {10, 40, 0}, {5, 20, 0}, {30, 40, 0},
  };
  for (const Case& c : cases) {
    CapturedConsole console(true, c.rows, c.columns);
    ScriptedKeyboard keyboard(std::vector<Entry>(100, ScriptedKeyboard::key('x')), true);
    ASSERT_EQ(show_help(console.console(), keyboard), StopResult::kGoOn) << c.rows;
    const std::vector<int> stops = rows_before_each_stop(console.text(), c.columns);
    if (c.stops != 0) {
      EXPECT_EQ(stops.size(), c.stops) << c.rows << "x" << c.columns;
    } else {
      EXPECT_GT(stops.size(), 2u) << c.rows << "x" << c.columns;
    }
    const int prompt_rows = (kPromptColumns + c.columns - 1) / c.columns;
    // The longest help line, alone, is higher than the rows above the
    // prompt only at 20 columns by 5 rows.
    const int room = std::max(c.rows - prompt_rows, (75 + c.columns - 1) / c.columns);
    for (size_t i = 0; i < stops.size(); ++i)
      EXPECT_LE(stops[i], room) << c.rows << "x" << c.columns << ", stop " << i + 1;
  }
}

// At 80x20 the first stop comes after 19 lines of page 1, and Esc there
// ends the help as at any stop.
TEST(Pager, EscapeAtAStopWithinAPage) {
  CapturedConsole console(true, 20, 80);
  ScriptedKeyboard keyboard({ScriptedKeyboard::key(27)}, true);
  EXPECT_EQ(show_help(console.console(), keyboard), StopResult::kEscape);
  std::string expected;
  for (size_t i = 0; i < 19; ++i) expected.append(kHelpPage1[i]).append("\n");
  EXPECT_EQ(console.text(),
            expected + "\x1b[0;97;40m" + kPrompt + "\x1b[0m\r\x1b[KEscape pressed.  Aborting...\n");
}

}  // namespace
}  // namespace siftone
