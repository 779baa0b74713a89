/*
 * Holds the help texts and shows the three-page help. show_help writes the pages in order and, on
 * a terminal, calls pager_prompt between them; print_page adds stops within a page when the screen
 * is too small. Both kinds of stop share the console's count of fresh rows: printing raises it and
 * a key at a stop sets it back. The paging functions return kGoOn to carry on, and the first other
 * result passes straight up to the caller. The Linux help is one text that the paging code does
 * not touch.
 */
#include "setup/help.h"

#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "setup/texts.h"

namespace siftone {

// The array size must follow the text. Too many lines for it fail to compile, but too few leave
// empty entries at the end, which print as blank lines. The 21 lines and a one-row stop take 22
// rows, so the page fits a screen of 25 when no line wraps.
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

// With 12 lines this is the shortest page, so it has the most room for another line on a screen of
// 25 rows; the size is then raised to match.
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

// The empty strings are lines of the page and count towards its 18. No stop follows this page, so
// what the caller prints next comes directly below the examples.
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

// Adjacent literals join with nothing between them, so each piece carries its own line end; leave
// one out and two lines of the help run together. print_page takes arrays of lines, so it cannot
// page this text as it stands.
const std::string_view kLinuxHelpText =
    "Usage: siftone [OPTION]... [INPUT [OUTPUT]] [--in EXPRESSION...]\n"
    "       siftone INPUT OUTPUT [/SWITCH]...        (the DOS form)\n"
    "       siftone --help | -h | --version\n"
    "Writes the first line of every run of lines with equal keys (or, with\n"
    "--duplicates, the lines after it) from INPUT, grouped or sorted on the key,\n"
    "to OUTPUT. Standard input and standard output by default, as uniq has them;\n"
    "'-' names them too. In a shell type 'siftone --help', or quote the DOS help\n"
    "word: siftone '/?'.\n"
    "\n"
    "At a terminal SIFTONE is the DOS program: the title, the names, a progress\n"
    "line, Esc to stop, a question before an OUTPUT is overwritten, help pages\n"
    "with stops. In a script, a pipeline or a loop it is a filter:\n"
    "  where                      at a terminal              in a script\n"
    "  keys (Esc, the answers)    the terminal               a line of standard\n"
    "                                                        input for the question\n"
    "  the console                shown, progress kept       no progress; none at\n"
    "                                                        all when OUTPUT is '-'\n"
    "  an error on the command    the message and the help   the message and one\n"
    "  line                       pages                      line on standard error\n"
    "  the help pages             a stop after each page     written whole\n"
    "  the text (no switch)       the first line end of INPUT decides\n"
    "\n"
    "Options are typed in any case; each has a long form and a DOS form ('/' or\n"
    "'-' first, '/-X' undoes /X); --name=VALUE and --name VALUE both give a value.\n"
    "A word that begins with '--' is always a long option. '--' ends the options:\n"
    "every later word is a file name or, after --in, a search word. A word that\n"
    "begins with '-' is never a file name: write ./-name, or put -- before it.\n"
    "  --lf                /LF               Linux text: lines end with LF\n"
    "  --no-lf             /-LF              DOS text: lines end with CR\n"
    "  --zero, --zero-terminated  /NUL       NUL-ended records, in and out\n"
    "  --no-zero           /-NUL\n"
    "  --trim-blanks       /TRIM             trailing blanks removed in Linux text\n"
    "                                        and NUL records too (DOS text always)\n"
    "  --no-trim-blanks    /-TRIM\n"
    "  --count             /COUNT            each line after the size of its run\n"
    "  --no-count          /-COUNT\n"
    "  --repeated                            one line of each run that repeats\n"
    "                                        (uniq -d; /MIN=2)\n"
    "  --unique                              only the runs of one line (uniq -u;\n"
    "                                        /MAX=1)\n"
    "  --all-repeated[=METHOD]               every line of the runs that repeat\n"
    "                                        (uniq -D; /ALL /MIN=2); =prepend: an\n"
    "                                        empty line before each run, =separate:\n"
    "                                        between two\n"
    "  --ignore-key-case   /FOLD             keys compare with letter case folded\n"
    "                                        (uniq -i)\n"
    "  --no-ignore-key-case  /-FOLD\n"
    "  --first             /UNIQUE           the first n lines of each run (default)\n"
    "  --duplicates        /DUPLICATES       the lines after the first n of each run\n"
    "  --group=N           /GROUP=n          n lines make the group (default 1)\n"
    "  --all               /ALL              every line of a run is in the group\n"
    "  --no-all            /-ALL\n"
    "  --min=K             /MIN=k            only runs of at least k lines\n"
    "  --max=K             /MAX=k            only runs of at most k lines\n"
    "  --columns RANGE     /COLUMNS RANGE    the key: a-b or a COUNT; again for more\n"
    "                                        (default: the whole line of Linux text\n"
    "                                        and NUL records; columns 1-100 of DOS\n"
    "                                        text)\n"
    "  --columns-as-given  /C                the column ranges used unchecked\n"
    "  --no-columns-as-given  /-C\n"
    "  --fields RANGE      /FIELDS RANGE     the key from fields: a (alone), a-b,\n"
    "                                        a COUNT, or a- to the last field; with\n"
    "                                        --header=1 names of the header\n"
    "  --separator=C       /SEP=c            the field separator: TAB (default),\n"
    "                                        BLANK (runs of blanks), ' ' (one\n"
    "                                        space), or one character such as , ; |\n"
    "  --csv               /SEP=CSV          CSV fields: a field in double quotes\n"
    "                                        may hold the separator, \"\" is a quote\n"
    "  --csv-separator=C   /SEP=CSVc         CSV with another separator (CSV;)\n"
    "  --unsorted          /UNSORTED         a run is every line of one key wherever\n"
    "                                        it stands; lines in input order\n"
    "  --no-unsorted       /-UNSORTED\n"
    "  --memory=N          /MEMORY=n         the MiB (or nK, nG) --unsorted holds\n"
    "                                        before it spills to files in $TMPDIR\n"
    "                                        (default 256; 0: no limit)\n"
    "  --header=N          /HEADER=n         the first n lines copied as they stand\n"
    "  --threads=N         /THREADS=n        n threads read INPUT, a file or a pipe\n"
    "                                        (1: one; default: from the processors)\n"
    "  --lines RANGE       /LINES RANGE      a line range, checked and echoed\n"
    "  --in EXPRESSION     /IN EXPRESSION    only the lines that the search finds\n"
    "                                        (after --in the words are the search's\n"
    "                                        up to the next switch or --)\n"
    "  --ignore-case       /I                the search ignores letter case\n"
    "  --no-ignore-case    /-I\n"
    "  --invert            /V                only the lines the search does not find\n"
    "  --no-invert         /-V\n"
    "  --output=FILE                         OUTPUT named as an option\n"
    "  --ask               /OVERASK          ask when OUTPUT exists (the default)\n"
    "  --overwrite         /OVERWRITE        replace an existing OUTPUT\n"
    "  --append            /APPEND           add to an existing OUTPUT\n"
    "  --no-overwrite      /-OVERWRITE       refuse when OUTPUT exists\n"
    "  --quiet, --silent   /SILENT           no console at all; never asks (an\n"
    "                                        existing OUTPUT is refused unless\n"
    "                                        --overwrite or --append)\n"
    "  --no-silent         /-SILENT          the console, also when OUTPUT is '-'\n"
    "  --no-progress       /Q                no progress line before the end\n"
    "  --debug             /DEBUG            list the words and the search items\n"
    "  -h, --help                            this help\n"
    "  --version                             the name and version\n"
    "                      '/?' /HELP HELP   the three DOS help pages\n"
    "uniq's short options are not SIFTONE's: -c is /C and -i is /I (a warning\n"
    "says so when they do nothing); -d, -u, -D, -z, -f, -s, -w are refused with\n"
    "the option that does their job.\n"
    "\n"
    "EXPRESSION: search strings, each optionally followed by the column it must\n"
    "start at, joined by AND, OR, XOR, NOT and parentheses (quote them for the\n"
    "shell); a quoted word is always a search string, and double quotes typed\n"
    "around a word keep its blanks ('\" 404 \"'). Groups nest up to 10 deep,\n"
    "but a parenthesis never follows one of its own kind: '( ( a ) )' and\n"
    "'( a OR ( b ) )' are refused, '( a OR ( b ) OR c )' and 'NOT ( a )' taken.\n"
    "\n"
    "Text: with no text option the first line end of INPUT decides: a CR means\n"
    "DOS text, a line feed Linux text; an INPUT with no line end is DOS text at a\n"
    "terminal that names both files, Linux text otherwise. DOS text ends lines\n"
    "with CR, a line feed after it belonging to the line end; Ctrl-Z ends the\n"
    "input; NUL bytes are dropped; trailing blanks are removed; lines are written\n"
    "with CR LF. Linux text ends lines with LF and NUL records with NUL; every\n"
    "other byte is kept, lines stand as they are (as uniq compares them), and\n"
    "they are written with LF or NUL.\n"
    "\n"
    "Streams: the console (title, file names, progress, Done line) is standard\n"
    "output, or standard error when OUTPUT is standard output (then it is shown\n"
    "only with --no-silent). Keys come from the terminal only: standard input\n"
    "when it is one, else the terminal the console is on; Esc ends the run early.\n"
    "Every failure or refusal also writes one line 'siftone: ...' on standard\n"
    "error.\n"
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
    "  sort words.txt | siftone                   # as uniq\n"
    "  sort words.txt | siftone --count | sort -rn\n"
    "  siftone --repeated words.txt               # uniq -d words.txt\n"
    "  siftone names.txt unique.txt               # the DOS program at a terminal\n"
    "  siftone names.txt repeats.txt /DUP /COL 1-18 /OVERWRITE\n"
    "  siftone big.txt big.uniq --quiet --overwrite && mv big.uniq big.txt\n"
    "  siftone access.log --in POST AND '\" 404 \"'\n"
    "  siftone TEST.TXT TEST.OUT /I /IN '(Elmer' OR 'Daffy)' AND 'Marvin Martian'\n"
    "  siftone -- -data.txt /columns/x.txt\n"
    "\n"
    "siftone uniq [OPTION]... [INPUT [OUTPUT]]\n"
    "  GNU uniq's command line, output and exit statuses, on this engine: a filter\n"
    "  with no console, no keys and no options block. -c -d -D -u -i -z, -f N,\n"
    "  -s N, -w N, --group[=METHOD], --all-repeated[=METHOD], the obsolete -N and\n"
    "  +N; 'siftone uniq --help' lists them. Only a first word that is exactly\n"
    "  'uniq' opens it: a file named uniq is ./uniq.\n";

namespace {

// The pages are laid out for a screen of 80 columns and 25 rows. On a
// smaller terminal they also stop within a page, every screenful.
bool stops_within_pages(const Console& console) {
  // Either measure is enough. A screen of 40 rows by 60 columns counts as small, since a long line
  // wraps to a second row there, while exactly 25 by 80 does not. A console that is not smart gets
  // no stops within a page, whatever its size.
  return console.smart() && (console.rows() < 25 || console.columns() < 80);
}

// Prints the lines of a page. Stopping within it, the pager stop comes
// before a line that, with the stop after it, would push a row not yet
// seen off the top of the screen (a line that alone is higher than the
// screen is printed all the same).
template <size_t N>
StopResult print_page(Console& console, Keyboard& keyboard,
                      const std::array<std::string_view, N>& page) {
  // The same two texts that pager_prompt writes one after the other, joined so that rows_for
  // measures them together: on a narrow screen the stop itself can wrap and then needs more than
  // one row.
  const std::string prompt = std::string(texts::kMore) + std::string(texts::kPressAnyKey);
  for (std::string_view line : page) {
    // Looked at again for each line, so a window resized during a stop changes where the next one
    // comes.
    console.look_at_terminal();
    // With 10 rows and nothing wrapping, a line is printed while fresh_rows() is 8 or less, as 8 +
    // 1 + 1 = 10 still fits. At 9 the sum is 11 and the stop comes first, on the tenth row under
    // nine unseen ones. The test for more than 0 prevents a stop when nothing new has been shown
    // since the last one, which a line higher than the screen would otherwise cause.
    if (stops_within_pages(console) && console.fresh_rows() > 0 &&
        console.fresh_rows() + console.rows_for(line) + console.rows_for(prompt) > console.rows()) {
      // No clearing here, so the lines already read stay above the rest of the page. Any result
      // but kGoOn leaves the remaining lines unprinted.
      if (StopResult stop = pager_prompt(console, keyboard, texts::kMore, false);
          stop != StopResult::kGoOn)
        return stop;
    }
    console.line(line);
  }
  // The rows printed since the last stop are still unseen at this point. On a small screen the
  // test above has kept room for a prompt below them, which the stop between two pages then uses.
  return StopResult::kGoOn;
}

}  // namespace

// Shows a stop and waits for a key. Esc gives kEscape and any other key kGoOn; the end of the keys
// and a signal have results of their own, so the caller can tell a wish to stop from a lack of
// answers. With `clear` the screen is emptied after the key, but not after Esc, so the Esc message
// stays visible.
StopResult pager_prompt(Console& console, Keyboard& keyboard, std::string_view message,
                        bool clear) {
  // Keys typed before the prompt appeared are dropped, or one pressed early would pass a page
  // nobody has read. This is done once, outside the loop, so showing the prompt again after a
  // resume does not drop keys a second time.
  keyboard.discard_typeahead();
  // Filled by wait() when it returns kKey, and the loop has no other way to the code below it.
  Key key;
  for (;;) {
    // The prompt is written in its own colours, and 7 on 0 is set again before the wait, not after
    // it, so no return below has to restore them.
    console.set_colour(15, 0);
    console.text(message);
    console.text(texts::kPressAnyKey);
    console.set_colour(7, 0);
    // The prompt has no line end, so it is pushed out explicitly; text held back in a buffer would
    // leave the user waiting at an empty row.
    console.flush();
    WaitResult result = keyboard.wait(&key);
    // Tested ahead of the switch, because a break inside the switch would leave just the switch
    // and show the prompt again. The kKey case in it only completes the list of results.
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
  // Done before the key is examined, so that both ways on, the Esc message and the next line of
  // the page, start on the row the prompt had.
  console.erase_row();
  if (key.is_escape()) {
    console.line(texts::kEscapeMessage);
    return StopResult::kEscape;
  }
  // From here the fresh rows count from zero again. Without this the count would stay at a full
  // screen and print_page would stop again before each line that follows.
  console.mark_seen();
  if (clear) console.clear_screen();
  return StopResult::kGoOn;
}

// A result other than kGoOn, from within a page or between two, ends the help at once and is
// returned unchanged, so the caller learns whether Esc, a signal or the end of the keys cut it
// short.
StopResult show_help(Console& console, Keyboard& keyboard) {
  // To a file or a pipe the pages are written whole: no one is there to
  // press a key.
  if (!console.is_terminal()) {
    // The keyboard is not touched on this path, so a run with no keys still gets all three pages.
    for (std::string_view line : kHelpPage1) console.line(line);
    for (std::string_view line : kHelpPage2) console.line(line);
    for (std::string_view line : kHelpPage3) console.line(line);
    return StopResult::kGoOn;
  }
  if (StopResult stop = print_page(console, keyboard, kHelpPage1); stop != StopResult::kGoOn)
    return stop;
  // This stop comes on a terminal of any size, unlike those within a page, and it clears, so that
  // the second page starts on an empty screen.
  if (StopResult stop = pager_prompt(console, keyboard, texts::kMore, true);
      stop != StopResult::kGoOn)
    return stop;
  if (StopResult stop = print_page(console, keyboard, kHelpPage2); stop != StopResult::kGoOn)
    return stop;
  if (StopResult stop = pager_prompt(console, keyboard, texts::kMore, true);
      stop != StopResult::kGoOn)
    return stop;
  // No stop after the last page, since nothing follows here that could push it away. The result is
  // still passed on, as a small screen can stop within this page too.
  return print_page(console, keyboard, kHelpPage3);
}

}  // namespace siftone
