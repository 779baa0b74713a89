#include "setup/help.h"

#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "setup/texts.h"

namespace siftone {

const std::array<std::string_view, 21> kHelpPage1 = {
    "SIFTONE 1.0, (c) 2026 the SIFTONE developers, MIT licence.  Command syntax:",
    "  SIFTONE infile outfile [ /COLUMNS { col1-col2 | col1 colct } ...] ",
    "    [ /LINES { line1-line2 | line1 linect } ... ]",
    "    [ /OVERWRITE | /APPEND | /-OVERWRITE | /OVERASK ]",
    "    [ /V | /-V ] [ /I | /-I ] [ /IN search ]",
    "    [ /UNIQUE | /DUPLICATES ] [ /GROUP=n ] [ /Q ] [ /? ]",
    "where:",
    "  infile      input file",
    "  outfile     output file",
    "  /COLUMNS    specifies columns of data to base duplicate values upon.",
    "  col1-col2   says to take from column col1 through col2.  Defaults to",
    "              /COLUMNS 1-100 (same as /COLUMNS 1 100).",
    "  col1 colct  says to take from column col1 and take the next colct-1 chars ",
    "  /LINES specifies lines to add up.  Multiple specifications can",
    "         be used.  Defaults to /LINES=1-9999999",
    "  line1-line2  says to take from line line1 through line2 (also line1/line2)",
    "  line1 linect says to take from line line1 and take the next linect-1 lines",
    "  /OVERWRITE  says to write over the output file if it already exists",
    "  /APPEND     says to append to the output file if it already exists",
    "  /-OVERWRITE says to abort if the output file exists already",
    "  /OVERASK    says to prompt if the output file exists already; default",
};

const std::array<std::string_view, 12> kHelpPage2 = {
    "  /V   says to find those items that do NOT match the specification",
    "  /-V  reverses /V and is typically the default; PATCHOPT-able",
    "  /I   says to make it a case-insensitive search",
    "  /-I  reverses /I and is typically the default; PATCHOPT-able",
    "  /IN search   says to take lines matching some search string criteria;",
    "         the option is described below",
    "  /UNIQUE     writes out only the unique lines to outfile; the default",
    "  /DUPLICATES writes out the duplicate entries, not the unique ones",
    "  /GROUP=n    says to take the first n-number of matches.  Defaults to /GROUP=1.",
    "              Only relevant with /UNIQUE",
    "  /Q          skips the line-by-line status report",
    "  /? or /HELP or HELP gives you this syntactical help",
};

const std::array<std::string_view, 18> kHelpPage3 = {
    "for search, the syntax is:",
    "  [ ( ]... search_item [ boolean [ ( ]... search_item [ ) ]...] [ ) ]...",
    "where:",
    "  ( and )     are used to group items",
    "  search_item is shown below",
    "  boolean     is AND, OR, or XOR (NOT is included with search_item)",
    "",
    "for search_item, the syntax is:",
    "  [ NOT ] \"string\" [ column ]",
    "where:",
    "  NOT         is obvious",
    "  string      the string to search; the quotation marks are typically not",
    "              required unless the string contains a space or a reserved word",
    "  column      is the column in which the string must be found.",
    "",
    "Example:",
    "  SIFTONE TEST.TXT TEST.OUT /IN \"Bugs Bunny\" 12",
    "  SIFTONE TEST.TXT TEST.OUT /I /IN (Elmer OR Daffy) AND \"Marvin Martian\"",
};

namespace {

// The pages are laid out for a screen of 80 columns and 25 rows. On a
// smaller terminal they also stop within a page, every screenful.
bool stops_within_pages(const Console& console) {
  return console.smart() && (console.rows() < 25 || console.columns() < 80);
}

// Prints the lines of a page. Stopping within it, the pager stop comes
// before a line that, with the stop after it, would push a row not yet
// seen off the top of the screen (a line that alone is higher than the
// screen is printed all the same).
template <size_t N>
StopResult print_page(Console& console, Keyboard& keyboard,
                      const std::array<std::string_view, N>& page) {
  const std::string prompt = std::string(texts::kMore) + std::string(texts::kPressAnyKey);
  for (std::string_view line : page) {
    console.look_at_terminal();
    if (stops_within_pages(console) && console.fresh_rows() > 0 &&
        console.fresh_rows() + console.rows_for(line) + console.rows_for(prompt) > console.rows()) {
      if (StopResult stop = pager_prompt(console, keyboard, texts::kMore, false);
          stop != StopResult::kGoOn)
        return stop;
    }
    console.line(line);
  }
  return StopResult::kGoOn;
}

}  // namespace

StopResult pager_prompt(Console& console, Keyboard& keyboard, std::string_view message,
                        bool clear) {
  keyboard.discard_typeahead();
  Key key;
  for (;;) {
    console.set_colour(15, 0);
    console.text(message);
    console.text(texts::kPressAnyKey);
    console.set_colour(7, 0);
    console.flush();
    WaitResult result = keyboard.wait(&key);
    if (result == WaitResult::kKey) break;
    switch (result) {
      case WaitResult::kEndOfKeys: return StopResult::kEndOfKeys;
      case WaitResult::kSignal: return StopResult::kSignal;
      case WaitResult::kResumed:
        // Shown again below what the shell wrote while the program was
        // stopped.
        console.look_at_terminal();
        console.resumed(true);
        continue;
      case WaitResult::kKey: break;
    }
  }
  console.erase_row();
  if (key.is_escape()) {
    console.line(texts::kEscapeMessage);
    return StopResult::kEscape;
  }
  console.mark_seen();
  if (clear) console.clear_screen();
  return StopResult::kGoOn;
}

StopResult show_help(Console& console, Keyboard& keyboard) {
  if (StopResult stop = print_page(console, keyboard, kHelpPage1); stop != StopResult::kGoOn)
    return stop;
  if (StopResult stop = pager_prompt(console, keyboard, texts::kMore, true);
      stop != StopResult::kGoOn)
    return stop;
  if (StopResult stop = print_page(console, keyboard, kHelpPage2); stop != StopResult::kGoOn)
    return stop;
  if (StopResult stop = pager_prompt(console, keyboard, texts::kMore, true);
      stop != StopResult::kGoOn)
    return stop;
  return print_page(console, keyboard, kHelpPage3);
}

}  // namespace siftone
