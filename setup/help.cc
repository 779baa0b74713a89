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

const std::string_view kLinuxHelpText =
    "Usage: siftone INPUT OUTPUT [SWITCH]... [/IN EXPRESSION...]\n"
    "       siftone --help | -h | --version\n"
    "Keeps the first line of every run of lines with equal keys (or, with /DUP,\n"
    "the lines after it) from INPUT, grouped or sorted on the key, in OUTPUT.\n"
    "INPUT or OUTPUT '-' is standard input or standard output.\n"
    "\n"
    "Switches are typed in any case, with '/' or '-' first (/Q, -q); '/-X' undoes\n"
    "/X. Each also has a long form; --name=VALUE and --name VALUE both give a value.\n"
    "A word that begins with '--' is always a long option. '--' ends the switches:\n"
    "every later word is a file name or, after /IN, a search word.\n"
    "  /LF               --lf                Linux text: lines end with LF\n"
    "  /-LF              --no-lf             DOS text: lines end with CR (default)\n"
    "  /NUL              --zero              NUL-ended records, in and out\n"
    "  /-NUL             --no-zero\n"
    "  /UNIQUE           --unique            the first n lines of each run (default)\n"
    "  /DUPLICATES       --duplicates        the lines after the first n of each run\n"
    "  /GROUP=n          --group=N           n lines make the group (default 1)\n"
    "  /ALL              --all               every line of a run is in the group\n"
    "  /-ALL             --no-all\n"
    "  /COUNT            --count             each line after the size of its run\n"
    "  /-COUNT           --no-count\n"
    "  /MIN=k            --min=K             only runs of at least k lines\n"
    "  /MAX=k            --max=K             only runs of at most k lines\n"
    "  /FOLD             --ignore-key-case   keys compare with letter case folded\n"
    "  /-FOLD            --no-ignore-key-case\n"
    "  /COLUMNS RANGE    --columns RANGE     the key: a-b or a COUNT; again for more\n"
    "                                        (default: columns 1-100; the whole line\n"
    "                                        under /LF and /NUL)\n"
    "  /C                --columns-as-given  the column ranges used unchecked\n"
    "  /-C               --no-columns-as-given\n"
    "  /FIELDS RANGE     --fields RANGE      the key from fields: a-b, a COUNT, or\n"
    "                                        a- to the last field; with /HEADER=1\n"
    "                                        names of the header: name, first-last\n"
    "  /SEP=c            --separator=C       the field separator: TAB (default),\n"
    "                                        BLANK, or one character such as , ; | :\n"
    "  /SEP=CSV          --csv               CSV fields: a field in double quotes\n"
    "                                        may hold the separator, \"\" is a quote\n"
    "  /SEP=CSVc         --csv-separator=C   CSV with another separator (CSV;)\n"
    "  /UNSORTED         --unsorted          a run is every line of one key wherever\n"
    "                                        it stands; lines in input order\n"
    "  /-UNSORTED        --no-unsorted\n"
    "  /HEADER=n         --header=N          the first n lines copied as they stand\n"
    "  /THREADS=n        --threads=N         n threads read INPUT, a file or a pipe\n"
    "                                        (1: one; default: from the processors)\n"
    "  /LINES RANGE      --lines RANGE       a line range, checked and echoed\n"
    "  /IN EXPRESSION    --in EXPRESSION     only the lines that the search finds\n"
    "  /I                --ignore-case       the search ignores letter case\n"
    "  /-I               --no-ignore-case\n"
    "  /V                --invert            only the lines the search does not find\n"
    "  /-V               --no-invert\n"
    "  /OVERASK          --ask               ask when OUTPUT exists (the default)\n"
    "  /OVERWRITE        --overwrite         replace an existing OUTPUT\n"
    "  /APPEND           --append            add to an existing OUTPUT\n"
    "  /-OVERWRITE       --no-overwrite      refuse when OUTPUT exists\n"
    "  /Q                --quiet             no progress line\n"
    "  /SILENT           --silent            no console at all; never asks (an\n"
    "                                        existing OUTPUT is refused unless\n"
    "                                        /OVERWRITE or /APPEND)\n"
    "  /-SILENT          --no-silent\n"
    "  /DEBUG            --debug             list the words and the search items\n"
    "  /? /HELP HELP                         the three DOS help pages\n"
    "  -h                --help              this help\n"
    "                    --version           the name and version\n"
    "EXPRESSION: search strings, each optionally followed by the column it must\n"
    "start at, joined by AND, OR, XOR, NOT and parentheses (quote them for the\n"
    "shell); a quoted word is always a search string. Groups nest up to 10 deep,\n"
    "but a parenthesis never follows one of its own kind: '( ( a ) )' and\n"
    "'( a OR ( b ) )' are refused, '( a OR ( b ) OR c )' and 'NOT ( a )' taken.\n"
    "\n"
    "Text: DOS text (the default) ends lines with CR, a line feed after it\n"
    "belonging to the line end; Ctrl-Z ends the input; NUL bytes are dropped;\n"
    "lines are written with CR LF. Under /LF a line ends with LF, every other byte\n"
    "is kept, and lines are written with LF. Under /NUL a record ends with NUL,\n"
    "every other byte is kept, and records are written with NUL. Trailing blanks\n"
    "are removed.\n"
    "\n"
    "Streams: the console (title, file names, progress, Done line) is standard\n"
    "output, or standard error when OUTPUT is '-'. Keys come from standard input,\n"
    "or from the terminal when INPUT is '-'; Esc ends the run early. Every failure\n"
    "or refusal also writes one line 'siftone: ...' on standard error.\n"
    "\n"
    "Exit status:\n"
    "  0      done (also after the help or the version)\n"
    "  1      a failure: a file could not be read or written\n"
    "  2      an error on the command line, a refusal, or Quit at the question\n"
    "  3      Esc: OUTPUT holds the lines selected before the key\n"
    "  141    the reader of standard output went away (| head): lines kept\n"
    "  128+n  ended by signal n\n"
    "\n"
    "Examples:\n"
    "  siftone names.txt unique.txt\n"
    "  siftone names.txt repeats.txt /DUP /COL 1-18 /OVERWRITE\n"
    "  sort words.txt | siftone - - --lf --quiet --count | sort -rn\n"
    "  sort words.txt | siftone - - --lf --quiet | less\n"
    "  siftone big.txt big.uniq --silent --overwrite && mv big.uniq big.txt\n"
    "  siftone TEST.TXT TEST.OUT /I /IN '(Elmer' OR 'Daffy)' AND 'Marvin Martian'\n"
    "  siftone -- -data.txt /columns/x.txt\n";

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
  // To a file or a pipe the pages are written whole: no one is there to
  // press a key.
  if (!console.is_terminal()) {
    for (std::string_view line : kHelpPage1) console.line(line);
    for (std::string_view line : kHelpPage2) console.line(line);
    for (std::string_view line : kHelpPage3) console.line(line);
    return StopResult::kGoOn;
  }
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
