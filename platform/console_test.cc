#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing.h"

namespace siftone {
namespace {

using testing::CapturedConsole;

TEST(Printable, ShowsOutsideBytesThatCannotChangeTheTerminal) {
  struct Case {
    const char* name;
    std::string outside, shown;
  } cases[] = {
      {"ordinary", "names.txt", "names.txt"},
      {"line drawing", "g\x1b(0x.txt", "g^[(0x.txt"},
      {"cursor, title, blink", "\x1b[?25l\x1b]2;owned\a\x1b[5;31mX",
       "^[[?25l^[]2;owned^G^[[5;31mX"},
      {"every C0 control", std::string("\x01\x08\x09\x0a\x0d\x0e\x1f", 7), "^A^H^I^J^M^N^_"},
      {"DEL", "a\x7f", "a^?"},
      {"NUL, as on the DOS screen", std::string("a\0b", 3), "a b"},
      {"UTF-8 of two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"no-break space",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},
      {"Latin-1 byte", "caf\xe9.txt", "caf?.txt"},
      {"raw C1 CSI",
       "\x9b"
       "31m",
       "?31m"},
      {"C1 CSI as UTF-8",
       "\xc2\x9b"
       "31m",
       "??31m"},
      {"overlong slash", "\xc0\xaf", "??"},
      {"overlong of three bytes", "\xe0\x80\x80", "???"},
      {"last overlong of three bytes", "\xe0\x9f\xbf", "???"},
      {"first of three bytes, U+0800", "\xe0\xa0\x80", "\xe0\xa0\x80"},
      {"last before the surrogates, U+D7FF", "\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"surrogate", "\xed\xa0\x80", "???"},
      {"last surrogate", "\xed\xbf\xbf", "???"},
      {"first after the surrogates, U+E000", "\xee\x80\x80", "\xee\x80\x80"},
      {"overlong of four bytes", "\xf0\x80\x80\x80", "????"},
      {"last overlong of four bytes", "\xf0\x8f\xbf\xbf", "????"},
      {"first of four bytes, U+10000", "\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
      {"last, U+10FFFF", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "????"},
      {"lead byte beyond U+10FFFF", "\xf5\x80\x80\x80", "????"},
      {"cut short", "a\xe2\x82", "a??"},
      {"stray continuation", "\x80z", "?z"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.outside), c.shown) << c.name;
}

// On a terminal (smart or not) the outside pieces of a message are shown
// printable and the program's own bytes stay; redirected, every byte stays.
TEST(ConsoleOutside, PrintableOnlyOnATerminal) {
  const Message message = Message("Input file name:  ").outside("A\x1b[31MB");
  struct Case {
    const char* name;
    bool smart, terminal;
    std::string screen;
  } cases[] = {
      {"smart terminal", true, true, "own \x1b[1m|Input file name:  A^[[31MB\n"},
      {"dumb terminal", false, true, "own \x1b[1m|Input file name:  A^[[31MB\n"},
      {"redirected", false, false, "own \x1b[1m|Input file name:  A\x1b[31MB\n"},
  };
  for (const Case& c : cases) {
    testing::StringSink sink(c.terminal);
    {
      Console console(sink, c.smart);
      console.text("own \x1b[1m|");
      console.show_line(message);
    }
    EXPECT_EQ(sink.bytes(), c.screen) << c.name;
  }
}

// A prompt that wrapped is erased on every row it took.
TEST(ConsoleErase, ErasesEveryRowOfAPrompt) {
  const std::string prompt(41, 'p');
  struct Case {
    int columns;
    const char* erase;
  } cases[] = {
      {80, "\r\x1b[K"},
      {41, "\r\x1b[K"},  // exactly its row: the cursor stays on it
      {40, "\x1b[1A\r\x1b[J"},
      {20, "\x1b[2A\r\x1b[J"},
  };
  for (const Case& c : cases) {
    CapturedConsole captured(true, 25, c.columns);
    captured.console().text(prompt);
    captured.console().erase_row();
    EXPECT_EQ(captured.text(), prompt + c.erase) << c.columns;
  }
}

TEST(ConsoleRows, CountsTheRowsWrittenSinceTheScreenWasSeen) {
  CapturedConsole captured(true, 10, 40);
  Console& console = captured.console();
  EXPECT_EQ(console.rows_for("short"), 1);
  EXPECT_EQ(console.rows_for(""), 1);
  EXPECT_EQ(console.rows_for(std::string(40, 'x')), 1);
  EXPECT_EQ(console.rows_for(std::string(41, 'x')), 2);
  EXPECT_EQ(console.rows_for("caf\xc3\xa9"), 1);  // a character of two bytes is one column
  console.clear_screen();
  console.line("one");
  console.line(std::string(60, 'x'));
  EXPECT_EQ(console.fresh_rows(), 3);
  console.text(std::string(45, 'y'));  // the cursor on the second row of it
  EXPECT_EQ(console.fresh_rows(), 4);
  console.erase_row();
  EXPECT_EQ(console.fresh_rows(), 3);
  console.mark_seen();
  EXPECT_EQ(console.fresh_rows(), 0);
  console.outside_text("\x1b\x1b\x1b");  // shown as six columns
  console.line();
  console.clear_screen();
  EXPECT_EQ(console.fresh_rows(), 0);
}

// The progress row on a smart terminal, step by step: each step acts on
// the console and then writes a refresh; the bytes it writes.
TEST(ConsoleProgress, RowKeptAtAnyWidthAndAnchoredAgain) {
  const std::string line = "Records in    300   Dups       0   Written    300";  // 49 columns
  // kResume: continued in the foreground; kBackground: continued in the
  // background; kForeground: brought back without a continue (bg, then fg).
  enum Step { kWrite, kLast, kResize, kResume, kBackground, kForeground };
  struct Action {
    Step step;
    int columns;  // for kResize
    std::string bytes;
  };
  struct Case {
    const char* name;
    int columns;
    std::vector<Action> actions;
  } cases[] = {
      {"wide enough: as ever",
       80,
       {{kWrite, 0,
         "\x1b"
         "8" +
             line + "\n"}}},
      {"narrow: cut to the width",
       20,
       {{kWrite, 0,
         "\x1b"
         "8" +
             line.substr(0, 20) + "\n"},
        {kLast, 0,
         "\x1b"
         "8" +
             line + "\n"}}},
      {"narrower, then wider",
       80,
       {{kWrite, 0,
         "\x1b"
         "8" +
             line + "\n"},
        // After a resize the screen is drawn anew (nothing was above the
        // row here).
        {kResize, 40,
         "\x1b[H\x1b[J\x1b"
         "7" +
             line.substr(0, 40) + "\n"},
        {kWrite, 0,
         "\x1b"
         "8" +
             line.substr(0, 40) + "\n"},
        {kResize, 132,
         "\x1b[H\x1b[J\x1b"
         "7" +
             line + "\n"},
        {kWrite, 0,
         "\x1b"
         "8" +
             line + "\n"}}},
      {"continued in the foreground: a new row at the cursor",
       80,
       {{kWrite, 0,
         "\x1b"
         "8" +
             line + "\n"},
        {kResume, 0,
         "\r\x1b[J\x1b"
         "7" +
             line + "\n"},
        {kWrite, 0,
         "\x1b"
         "8" +
             line + "\n"}}},
      {"in the background: only the last, at the cursor",
       80,
       {{kWrite, 0,
         "\x1b"
         "8" +
             line + "\n"},
        {kBackground, 0, ""},
        {kWrite, 0, ""},
        {kLast, 0, line + "\n"}}},
  };
  for (const Case& c : cases) {
    testing::StringSink sink(true);
    Console console(sink, true, 25, c.columns);
    console.mark_progress_row();
    console.flush();
    size_t seen = sink.bytes().size();
    for (const Action& a : c.actions) {
      switch (a.step) {
        case kResize: console.resized(25, a.columns); break;
        case kResume:
          sink.set_foreground(true);
          console.resumed(true);
          break;
        case kBackground:
          sink.set_foreground(false);
          console.resumed(false);
          break;
        case kForeground: sink.set_foreground(true); break;
        case kWrite:
        case kLast: break;
      }
      if (a.step == kBackground) {
        EXPECT_FALSE(console.progress_visible()) << c.name;
      } else {
        console.progress_line(line, a.step == kLast);
      }
      console.flush();
      EXPECT_EQ(sink.bytes().substr(seen), a.bytes) << c.name << ", step " << a.step;
      seen = sink.bytes().size();
    }
  }
}

// After a resize, before the first refresh or after many, the screen is
// drawn anew from its top: what was written above the progress row since
// the screen was cleared, its last rows when it no longer fits at the new
// size (a line cut at a row's start, a character of several bytes kept
// whole), then the row. Refreshes written for the old width may still
// reach the terminal after it has rewrapped its lines, each at the saved
// position, which no rewrapping moves: only a new screen is sure to hold
// nothing of them.
TEST(ConsoleProgress, ResizedTheScreenIsDrawnAnew) {
  const std::string line = "Records in      0   Dups       0   Written      0";  // 49 columns
  const std::string title(67, 'T');
  struct Case {
    const char* name;
    std::vector<std::string> above;
    int rows, columns;
    std::string drawn;  // between the clear and the saved position
  } cases[] = {
      {"nothing above", {}, 10, 30, ""},
      {"all fits, rewrapped", {title, "Begin:"}, 25, 40, title + "\nBegin:\n"},
      {"all fits, wider", {title, "Begin:"}, 25, 132, title + "\nBegin:\n"},
      {"the last rows only", {"one", "two", "three", "four"}, 3, 80, "three\nfour\n"},
      {"exactly the rows", {"one", "two"}, 3, 80, "one\ntwo\n"},
      {"a line cut at a row", {title, "Begin:"}, 3, 40, std::string(27, 'T') + "\nBegin:\n"},
      {"a wide character kept whole", {"xxxxx\xc3\xa9xxx", "B"}, 3, 5, "\xc3\xa9xxx\nB\n"},
      {"one row: the progress row only", {"one"}, 1, 80, ""},
  };
  for (const Case& c : cases) {
    CapturedConsole captured(true, 25, 80);
    Console& console = captured.console();
    console.clear_screen();
    for (const std::string& text : c.above) console.line(text);
    console.mark_progress_row();
    console.progress_line(line);
    console.flush();
    const size_t before = captured.text().size();
    console.resized(c.rows, c.columns);
    console.progress_line(line);
    console.progress_line(line);
    const std::string shown = line.substr(0, static_cast<size_t>(std::min(c.columns, 49)));
    EXPECT_EQ(captured.text().substr(before), "\x1b[H\x1b[J" + c.drawn +
                                                  "\x1b"
                                                  "7" +
                                                  shown + "\n\x1b" + "8" + shown + "\n")
        << c.name;
  }
}

}  // namespace
}  // namespace siftone
