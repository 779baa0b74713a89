#include "setup/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/testing.h"

namespace siftone {
namespace {

constexpr std::string_view kShippedWords = "/-V /-I /UNIQUE ****";

using testing::CapturedConsole;

// The command line as given as a list of "name=value" tokens.
std::vector<std::string> describe(const CommandLine& s) {
  auto form = [](RangeForm f) {
    return f == RangeForm::kEnd ? "end" : f == RangeForm::kCount ? "count" : "none";
  };
  const char* disposition[] = {"ask", "O", "A", "N"};
  std::vector<std::string> t = {
      std::string("mode=") + (s.mode == SelectionMode::kUnique ? "UNIQUE" : "DUPLICATES"),
      "group=" + std::to_string(s.group_size),
      "all=" + std::to_string(s.whole_run),
      "quiet=" + std::to_string(s.quiet),
      "invert=" + std::to_string(s.invert),
      "case=" + std::to_string(s.ignore_case),
      "asgiven=" + std::to_string(s.columns_as_given),
      "lf=" + (s.text_mode != TextMode::kFromData ? std::to_string(static_cast<int>(s.text_mode))
                                                  : std::string("data")),
      "silent=" + std::to_string(s.silent),
      "debug=" + std::to_string(s.debug),
      std::string("disp=") + disposition[static_cast<int>(s.disposition)],
      "in=" + s.input_name,
      "out=" + s.output_name,
      "inpath=" + s.input_path,
      "outpath=" + s.output_path,
      "items=" + std::to_string(s.expression.items().size()),
      "count=" + std::to_string(s.count),
      "min=" + std::to_string(s.min_run),
      "max=" + std::to_string(s.max_run),
      "fold=" + std::to_string(s.fold_keys),
      "sep=" + std::to_string(static_cast<int>(s.separator.byte)) +
          (s.separator.blanks ? "b" : "") + (s.separator.csv ? "csv" : ""),
      "unsorted=" + std::to_string(s.unsorted),
      "header=" + std::to_string(s.header_lines),
      "threads=" + std::to_string(s.threads),
      "memory=" + std::to_string(s.memory),
      "keyfields=" + std::to_string(s.key_from_fields),
      "trim=" + std::to_string(s.trim_blanks),
      "runsep=" + std::to_string(static_cast<int>(s.run_separator)),
  };
  // Each range as " first,second,form", "last" for the second of "f-".
  auto ranges = [&](std::string name, const std::vector<GivenRange>& given) {
    name.append("=").append(std::to_string(given.size()));
    for (const GivenRange& r : given) {
      name.append(" ").append(std::to_string(r.first)).append(",");
      name.append(r.to_last ? std::string("last") : std::to_string(r.second));
      name.append(",").append(form(r.form));
    }
    return name;
  };
  t.push_back(ranges("cols", s.columns));
  t.push_back(ranges("fields", s.fields));
  t.push_back(ranges("lines", s.lines));
  return t;
}

struct Outcome {
  InterpretResult result;
  CommandLine command_line;
  ArgumentList list;
  std::string console;
};

// Interprets the option words and a command tail typed as on DOS.
Outcome interpret_line(std::string_view tail, std::string_view option_words = kShippedWords) {
  std::string raw = " ";
  raw += tail;
  Outcome out;
  out.list = tokenize(argument_text(option_words, raw));
  CapturedConsole console;
  out.result = interpret(out.list, out.command_line, console.console());
  out.console = console.text();
  return out;
}

std::string kind_name(InterpretResult::Kind kind) {
  switch (kind) {
    case InterpretResult::kDone: return "done";
    case InterpretResult::kHelp: return "help";
    case InterpretResult::kError: return "error";
    case InterpretResult::kErrorOnClearedScreen: return "search error";
    case InterpretResult::kVersion: return "version";
    case InterpretResult::kLinuxHelp: return "linux help";
  }
  return "?";
}

struct CommandLineCase {
  std::string tail;
  std::vector<std::string> expected;  // tokens of describe()
};

void expect_command_line(const CommandLineCase& c, std::string_view option_words = kShippedWords) {
  Outcome out = interpret_line(c.tail, option_words);
  EXPECT_EQ(kind_name(out.result.kind), "done") << c.tail << ": " << out.result.message;
  std::vector<std::string> got = describe(out.command_line);
  for (const std::string& token : c.expected) {
    EXPECT_NE(std::find(got.begin(), got.end(), token), got.end())
        << c.tail << ": wanted " << token << ", got\n  " << [&] {
             std::string all;
             for (const std::string& g : got) all += g + "\n  ";
             return all;
           }();
  }
}

TEST(Interpret, ShippedDefaultsAndTwoFileNames) {
  expect_command_line({"in.txt out.txt",
                       {"mode=UNIQUE", "group=1", "quiet=0", "invert=0", "case=0", "asgiven=0",
                        "debug=0", "disp=ask", "in=IN.TXT", "out=OUT.TXT", "inpath=in.txt",
                        "outpath=out.txt", "items=0", "cols=0", "lines=0"}});
}

TEST(Interpret, Switches) {
  const CommandLineCase cases[] = {
      {"in out /Q", {"quiet=1"}},
      {"in out -q", {"quiet=1"}},
      {"in out /q", {"quiet=1"}},
      {"in out /OVERWRITE", {"disp=O"}},
      {"in out -overwrite", {"disp=O"}},
      {"in out --OVERWRITE", {"disp=O"}},  // a long option, never the negation
      {"in out /-OVERWRITE", {"disp=N"}},
      {"in out /APPEND", {"disp=A"}},
      {"in out /APPEND /OVERWRITE", {"disp=O"}},  // the last one wins
      {"in out /OVERWRITE /OVERASK", {"disp=ask"}},
      {"in out /DUP", {"mode=DUPLICATES"}},
      {"in out /dupe", {"mode=DUPLICATES"}},
      {"in out /DUPLICATES", {"mode=DUPLICATES"}},
      {"in out /DUP /UNIQUE", {"mode=UNIQUE"}},
      {"in out /V", {"invert=1"}},
      {"in out /V /-V", {"invert=0"}},
      {"in out /I", {"case=1"}},
      {"in out /C", {"asgiven=1"}},
      {"in out /C /-C", {"asgiven=0"}},
      {"/DEBUG in out", {"debug=1"}},
      {"in out /GROUP=3", {"group=3"}},
      {"in out /GROUP:5", {"group=5"}},
      {"in out /group=2.5", {"group=2"}},
      {"in out /GROUP=40000", {"group=40000"}},
      {"in out /GROUP=2147483647", {"group=2147483647"}},
      {"in out /GROUP=7abc", {"group=7"}},
      {"in out /GROUP=+3", {"group=3"}},  // never a group size of 0
      {"in out /GROUP=1E3", {"group=1"}},
      {"in out", {"lf=data"}},  // the input's first line end decides
      {"in out /-LF", {"lf=0"}},
      {"in out /LF", {"lf=1"}},
      {"in out -lf", {"lf=1"}},
      {"in out /LF /-LF", {"lf=0"}},
      {"in out /LF --no-lf", {"lf=0"}},
      // /LF ends a pending range word, as /Q does: the range has no numbers.
      {"in out /COL /LF", {"lf=1", "cols=1 0,0,none"}},
      // The text modes are one setting, the last given wins; /-LF gives DOS
      // text, /-NUL undoes its own mode only.
      {"in out /NUL", {"lf=2"}},
      {"in out -nul", {"lf=2"}},
      {"in out /LF /NUL", {"lf=2"}},
      {"in out /NUL /LF", {"lf=1"}},
      {"in out /NUL /-NUL", {"lf=data"}},
      {"in out /NUL /-LF", {"lf=0"}},
      {"in out /LF /-NUL", {"lf=1"}},
      // The run switches: whole words, values read as /GROUP= reads its size.
      {"in out",
       {"count=0", "min=1", "max=9223372036854775807", "fold=0", "sep=9", "header=0", "keyfields=0",
        "fields=0"}},
      {"in out /COUNT", {"count=1"}},
      {"in out -count /-COUNT", {"count=0"}},
      {"in /COUNTS", {"count=0", "out=/COUNTS"}},  // no whole word: no switch
      {"in out /MIN=2", {"min=2"}},
      {"in out /min:3 /MIN=+4", {"min=4"}},
      {"in out /MIN=2147483647", {"min=2147483647"}},
      {"in out /MAX=1", {"max=1"}},
      {"in out /MAX=1 /MAX=5", {"max=5"}},
      {"in /MAXIMUM", {"max=9223372036854775807", "out=/MAXIMUM"}},
      {"in out /ALL", {"all=1", "group=1"}},
      {"in out /ALL /GROUP=3", {"all=0", "group=3"}},
      {"in out /GROUP=3 /ALL", {"all=1"}},
      {"in out /ALL /-ALL", {"all=0", "group=1"}},
      {"in out /GROUP=3 /-ALL", {"all=0", "group=3"}},
      {"in out /FOLD", {"fold=1", "case=0"}},
      {"in out /FOLD /-FOLD", {"fold=0"}},
      {"in out /SEP=,", {"sep=44"}},
      {"in out /sep=tab", {"sep=9"}},
      {"in out /SEP=Blank", {"sep=32b"}},
      {"in out /SEP=BLANK /SEP=|", {"sep=124"}},
      {"in out /SEP=CSV", {"sep=44csv"}},
      {"in out /sep=csv;", {"sep=59csv"}},
      {"in out /SEP=CSV /SEP=;", {"sep=59"}},
      {"in out /UNSORTED", {"unsorted=1"}},
      {"in out /UNSORTED /-UNSORTED", {"unsorted=0"}},
      {"in out /COL /UNSORTED", {"unsorted=1", "cols=1 0,0,none"}},
      {"in out /HEADER=1", {"header=1"}},
      {"in out /HEADER=0", {"header=0"}},
      {"in out /HEADER:12", {"header=12"}},
      {"in out", {"threads=0"}},
      {"in out /THREADS=1", {"threads=1"}},
      {"in out /threads:8 /THREADS=+3", {"threads=3"}},
      {"in out /THREADS=2147483647", {"threads=2147483647"}},
      {"in /THREADSX", {"threads=0", "out=/THREADSX"}},  // no whole word: no switch
      {"in out", {"memory=-1"}},
      {"in out /MEMORY=64", {"memory=67108864"}},
      {"in out /memory:0", {"memory=0"}},
      {"in out /MEMORY=512K /MEMORY=3m", {"memory=3145728"}},
      {"in out /MEMORY=1k", {"memory=1024"}},
      {"in out /MEMORY=2G", {"memory=2147483648"}},
      // Each ends a pending range word, as /Q does.
      {"in out /COL /COUNT", {"count=1", "cols=1 0,0,none"}},
      {"in out /COL /FOLD", {"fold=1", "cols=1 0,0,none"}},
      {"in out /COL /MIN=2", {"min=2", "cols=1 0,0,none"}},
      {"in out /COL /THREADS=2", {"threads=2", "cols=1 0,0,none"}},
      {"in out /FIELDS /NUL", {"lf=2", "fields=1 0,0,none"}},
      {"in out /SILENT", {"silent=1", "quiet=0"}},
      {"in out -silent", {"silent=1"}},
      {"in out /SILENT /-SILENT", {"silent=0"}},
  };
  for (const CommandLineCase& c : cases) expect_command_line(c);
}

// Every switch's long form, in any case, with its value after "=" or in
// the next word.
TEST(Interpret, LongOptions) {
  const CommandLineCase cases[] = {
      // --quiet is /SILENT, as GNU tools take --quiet and --silent as one;
      // /Q is --no-progress.
      {"in out --quiet", {"silent=1", "quiet=0"}},
      {"in out --quiet --no-silent", {"silent=0"}},
      {"in out --no-progress", {"quiet=1", "silent=0"}},
      {"in out --output=o.txt", {"in=IN", "out=O.TXT", "outpath=o.txt"}},
      {"in --output o.txt", {"out=O.TXT", "outpath=o.txt"}},
      {"--output=o.txt in", {"in=IN", "inpath=in", "outpath=o.txt"}},
      {"in out --csv", {"sep=44csv"}},
      {"in out --csv-separator=;", {"sep=59csv"}},
      {"in out --csv-separator |", {"sep=124csv", "out=OUT"}},
      {"in out --separator=Csv", {"sep=44csv"}},
      {"in out --csv --separator=,", {"sep=44"}},
      // After --in the words are the search's, a name missing or not, up
      // to the next switch or "--"; after /IN a missing name comes first.
      {"in --in Bugs", {"in=IN", "out="}},
      {"--in Bugs -- in", {"in=IN", "out="}},
      {"--in Bugs --lf in out", {"in=IN", "out=OUT"}},
      {"in /IN Bugs", {"in=IN", "out=BUGS"}},
      {"in out --unsorted", {"unsorted=1"}},
      {"in out --unsorted --no-unsorted", {"unsorted=0"}},
      {"in out --QUIET", {"silent=1"}},
      {"in out --Silent", {"silent=1"}},
      {"in out --silent --no-silent", {"silent=0"}},
      {"in out --overwrite", {"disp=O"}},
      {"in out --no-overwrite", {"disp=N"}},
      {"in out --append", {"disp=A"}},
      {"in out --overwrite --ask", {"disp=ask"}},
      {"in out --duplicates", {"mode=DUPLICATES"}},
      {"in out --duplicates --first", {"mode=UNIQUE"}},
      // The long names GNU uniq also has mean what uniq means.
      {"in out --unique", {"mode=UNIQUE", "max=1", "min=1", "group=1"}},
      {"in out --repeated", {"mode=UNIQUE", "min=2", "max=9223372036854775807", "group=1"}},
      {"in out --all-repeated", {"all=1", "min=2"}},
      {"in out --all-repeated=none", {"all=1", "min=2", "runsep=0"}},
      {"in out --all-repeated=prepend", {"all=1", "min=2", "runsep=1"}},
      {"in out --all-repeated=separate", {"all=1", "min=2", "runsep=2"}},
      {"in out --all-repeated=separate --all-repeated", {"all=1", "min=2", "runsep=0"}},
      {"in out --zero-terminated", {"lf=2"}},
      {"in out --trim-blanks", {"trim=1"}},
      {"in out /TRIM /-TRIM", {"trim=0"}},
      {"in out -trim", {"trim=1"}},
      {"in out --lf", {"lf=1"}},
      {"in out --lf --no-lf", {"lf=0"}},
      {"in out --invert", {"invert=1"}},
      {"in out --invert --no-invert", {"invert=0"}},
      {"in out --ignore-case", {"case=1"}},
      {"in out --ignore-case --no-ignore-case", {"case=0"}},
      {"in out --columns-as-given", {"asgiven=1"}},
      {"in out --columns-as-given --no-columns-as-given", {"asgiven=0"}},
      {"--debug in out", {"debug=1"}},
      {"in out --group=3", {"group=3"}},
      {"in out --threads=4", {"threads=4"}},
      {"in out --threads 2", {"threads=2", "out=OUT"}},
      {"in out --memory=16", {"memory=16777216"}},
      {"in out --memory 100K", {"memory=102400", "out=OUT"}},
      {"in out --group 3", {"group=3", "out=OUT"}},
      {"in out --GROUP=2.5", {"group=2"}},
      {"in out --columns 1-5", {"cols=1 1,5,end"}},
      {"in out --columns=1-5", {"cols=1 1,5,end"}},
      {"in out --columns 3 4", {"cols=1 3,4,count"}},
      {"in out --columns=3 4", {"cols=1 3,4,count"}},
      {"in out --lines 2-5", {"lines=1 2,5,end"}},
      {"in out --lines=2/5", {"lines=1 2,5,end"}},
      {"in out --in Bugs", {"items=1"}},
      {"in out --in=Bugs", {"items=1"}},
      {"in out --in a OR b --quiet", {"items=3", "silent=1"}},
      // The value after "=" is the option's own, never a switch.
      {"in out --in=-q", {"items=1", "quiet=0"}},
      {"in out --in=--quiet", {"items=1", "quiet=0"}},
      {"in out --in=/DUP", {"items=1", "mode=UNIQUE"}},
      {"in out --in=-- /Q", {"items=1", "quiet=1"}},
      {"in out --in -q", {"items=0", "quiet=1"}},
      // A long option is never a range word: it ends the wait.
      {"in out /COL --invert", {"invert=1", "cols=1 0,0,none"}},
      // After "--" every word is a file name, or an expression word.
      {"-- -data.txt /columns/x.txt", {"inpath=-data.txt", "outpath=/columns/x.txt", "cols=0"}},
      {"-- --lf HELP", {"inpath=--lf", "outpath=HELP", "lf=data"}},
      {"in out /IN -- /Q", {"items=1", "quiet=0"}},
      {"in -- -", {"inpath=in", "outpath=-"}},
      {"\"--\" out", {"inpath=--", "outpath=out"}},  // quoted: a file name
  };
  for (const CommandLineCase& c : cases) expect_command_line(c);
}

TEST(Interpret, OptionWordsComeFirstAndTheCommandLineWins) {
  expect_command_line({"in out", {"quiet=1", "mode=DUPLICATES", "disp=O"}}, "/Q /DUP /OVERWRITE  ");
  expect_command_line({"in out /UNIQUE /APPEND", {"quiet=1", "mode=UNIQUE", "disp=A"}},
                      "/Q /DUP /OVERWRITE  ");
  expect_command_line({"in out /-V /-I", {"invert=0", "case=0"}}, "/V /I               ");
  expect_command_line({"in out", {"lf=1"}}, "/LF                 ");
  expect_command_line({"in out /-LF", {"lf=0"}}, "/LF                 ");
  // Nothing turns /Q off again.
  expect_command_line({"/-Q out", {"quiet=1", "in=/-Q"}}, "/Q                  ");
}

TEST(Interpret, FileNamesUpperCasedForTheEchoKeptAsTypedForOpening) {
  const CommandLineCase cases[] = {
      {"In.Txt oUt.txt", {"in=IN.TXT", "out=OUT.TXT", "inpath=In.Txt", "outpath=oUt.txt"}},
      // The leading "-" became "/" before the name was taken, unless the
      // word was quoted or is "-" alone (a standard stream).
      {"./-x /y", {"in=./-X", "inpath=./-x", "out=/Y", "outpath=/y"}},
      {"\"-x\" '-y z'", {"in=-X", "inpath=-x", "out=-Y Z", "outpath=-y z"}},
      {"- -", {"in=-", "inpath=-", "out=-", "outpath=-"}},
      {"\"-\" out", {"in=-", "inpath=-"}},
      {"/UNIQ out", {"in=/UNIQ", "out=OUT"}},
      // A quoted word is never a switch; it is a plain word.
      {"\"/Q\" \"****\"", {"in=/Q", "out=****", "quiet=0"}},
      {"'my file' out", {"in=MY FILE", "inpath=my file"}},
      // An empty word is skipped.
      {"\"\" in \"\" out", {"in=IN", "out=OUT"}},
      // File names come before the expression: Bugs becomes the output name.
      {"in /IN Bugs", {"in=IN", "out=BUGS", "items=0"}},
      {"in out /IN Bugs /Q", {"quiet=1", "items=1"}},
      {"in out /IN Bugs **** /Q", {"quiet=1", "items=1"}},
  };
  for (const CommandLineCase& c : cases) expect_command_line(c);
}

TEST(Interpret, RangeWords) {
  const CommandLineCase cases[] = {
      {"in out /COLUMNS 1-10", {"cols=1 1,10,end"}},
      {"in out /COL 1/10", {"cols=1 1,10,end"}},
      {"in out /COL 1-100-200", {"cols=1 1,100,end"}},
      {"in out /COL 5 3", {"cols=1 5,3,count"}},
      {"in out /COL=5 5-10", {"cols=1 5,10,end"}},
      {"in out /COL 1-10 /COL 21-30", {"cols=2 1,10,end 21,30,end"}},
      {"in out /COL **** 5-10", {"cols=1 5,10,end"}},
      {"in out /COL \"\" 5-10", {"cols=1 5,10,end"}},
      {"in out /COL \"5-10\"", {"cols=1 5,10,end"}},  // a quoted range word still counts
      {"in out /COL /V", {"cols=1 0,0,end", "invert=0"}},
      {"in out /COL -5", {"cols=1 0,5,end"}},  // "-5" became "/5"
      // Opening a range sets only its first number.
      {"in out /COL", {"cols=1 0,0,none"}},
      {"in out /COL 5-", {"cols=1 5,0,end"}},
      // A switch of the rows before the range word ends the pending range.
      {"in /COL /Q out", {"cols=1 0,0,none", "quiet=1", "out=OUT"}},
      {"in out /COL /LINES 5-10", {"cols=1 0,0,none", "lines=1 5,10,end"}},
      {"in out /LINES 5-10", {"lines=1 5,10,end"}},
      {"in out /LINES=1-9999999 2-3", {"lines=1 2,3,end"}},
      {"in out /LINES 5 3", {"lines=1 5,3,count"}},
      {"in out /LINES 1-40000", {"lines=1 1,40000,end"}},
      {"in out /LINES 1-2147483647", {"lines=1 1,2147483647,end"}},
      {"in out /LINES 1-10 /LINES", {"lines=2 1,10,end 0,0,none"}},
      {"in out /LINES", {"lines=1 0,0,none"}},
      // The count word is used up whatever it is: a leading "-" in it is
      // not changed and it is not examined as a switch.
      {"in out /COL 5 -3", {"cols=1 5,-3,count"}},
      {"in out /COL 5 /Q", {"cols=1 5,0,count", "quiet=0"}},
      {"/COL 5 in.txt out.txt", {"cols=1 5,0,count", "in=OUT.TXT", "out="}},
      // Field ranges: the same forms, and "f-" to the last field.
      // A field with no count after it (the next word not all digits) is
      // that field alone.
      {"in out /FIELDS 2", {"fields=1 2,2,end", "keyfields=1"}},
      {"in out /FIELDS 5 /LF", {"fields=1 5,5,end", "lf=1"}},
      {"in out --fields 5 --lf", {"fields=1 5,5,end", "lf=1"}},
      {"/FIELDS 2 in out", {"fields=1 2,2,end", "in=IN", "out=OUT"}},
      {"in out /FIELDS 2 3", {"fields=1 2,3,count"}},
      {"in out /FIELDS 2-4", {"fields=1 2,4,end"}},
      {"in out /fields 3/3", {"fields=1 3,3,end"}},
      {"in out /FIELDS 2-", {"fields=1 2,last,end"}},
      {"in out /FIELDS 2-0", {"fields=1 2,0,end"}},
      {"in out /FIELDS 1-2 /FIELDS 4-", {"fields=2 1,2,end 4,last,end"}},
      // The kind of the last range switch is the key source.
      {"in out /FIELDS 2-2 /COL 1-5", {"keyfields=0", "fields=1 2,2,end"}},
      {"in out /COL 1-5 /FIELDS 2-2", {"keyfields=1", "cols=1 1,5,end"}},
      {"in out /FIELDS 2-2 /LINES 1-5", {"keyfields=1"}},
  };
  for (const CommandLineCase& c : cases) expect_command_line(c);
}

TEST(Interpret, ARangeWordChangesTheListInPlace) {
  Outcome out = interpret_line("in out /COL 5-10 -q /COL 1 -3");
  EXPECT_EQ(out.list.words[7], "5/10");
  EXPECT_EQ(out.list.words[8], "/q");
  EXPECT_EQ(out.list.words[11], "-3");  // used up as a count: unchanged
}

TEST(Interpret, CountFormInTheLastSlotHasNoCount) {
  // Four option words, then 14 words, /COL in slot 19 and 7 in slot 20.
  std::string tail = "in out";
  for (int i = 0; i < 12; ++i) tail += " /Q";
  tail += " /COL 7";
  expect_command_line({tail, {"cols=1 7,0,count"}});
}

TEST(Interpret, OutcomesAndMessages) {
  struct Case {
    std::string tail;
    std::string kind;
    std::string message;
  } cases[] = {
      {"/?", "help", ""},
      {"/HELP", "help", ""},
      {"help", "help", ""},
      {"-help", "help", ""},
      {"-?", "help", ""},
      {"--help", "linux help", ""},
      {"--HELP", "linux help", ""},
      {"-h", "linux help", ""},
      {"-H", "linux help", ""},
      {"in out --help", "linux help", ""},
      {"in out /COL -h", "linux help", ""},
      {"in out /COL --help", "linux help", ""},
      {"in out /IN a -h", "linux help", ""},
      {"--version", "version", ""},
      {"in out --Version", "version", ""},
      {"in out /COL --version", "version", ""},
      {"/GROUP=0 --version", "error", "Invalid /GROUP=n parameter"},
      {"--version /?", "version", ""},
      // Only the dashed and long forms: /h, /-help and /-version typed
      // with a slash are what they were, never -h, --help or --version.
      {"in out /h", "error", "Unexpected parameter \"/h\""},
      {"in out /-help", "error", "Unexpected parameter \"/-help\""},
      {"in out /-HELP", "error", "Unexpected parameter \"/-HELP\""},
      {"in out /-version", "error", "Unexpected parameter \"/-version\""},
      {"in out /-VERSION", "error", "Unexpected parameter \"/-VERSION\""},
      {"in out -version", "error", "Unexpected parameter \"/version\""},
      {"/-HELP out", "done", ""},  // a file name
      // Unknown long options, and values where none is taken.
      {"in out --frobnicate", "error", "Unknown option \"--frobnicate\""},
      {"in out --quie", "error", "Unknown option \"--quie\""},  // no abbreviations
      {"in out --h", "error", "Unknown option \"--h\""},
      {"in out ---lf", "error", "Unknown option \"---lf\""},
      {"in out --=3", "error", "Unknown option \"--=3\""},
      {"in out --lf=1", "error", "Option takes no value: \"--lf=1\""},
      {"in out --group=0", "error", "Invalid /GROUP=n parameter"},
      {"in out --group", "error", "Invalid /GROUP=n parameter"},
      {"in out --group=99999999999", "error", "Number too large: \"--group=99999999999\""},
      {"in out --group 99999999999", "error", "Number too large: \"--group 99999999999\""},
      {"in out -- /Q", "error", "Unexpected parameter \"/Q\""},
      {"in out /COL --quiet 5-10", "error", "Unexpected parameter \"5-10\""},  // as /Q
      // "--" ends a pending range word too: what follows is a plain word.
      {"in out /COL -- 1-4", "error", "Unexpected parameter \"1-4\""},
      {"in out /LINES -- 1-4", "error", "Unexpected parameter \"1-4\""},
      {"-- HELP out", "done", ""},
      {"\"--help\" \"-h\"", "done", ""},  // quoted: file names
      {"Help in out", "help", ""},
      {"in out /IN help", "help", ""},                         // also inside the expression
      {"in out /COL help", "help", ""},                        // also while a range is pending
      {"\"HELP\" out", "done", ""},                            // a quoted help word is a file name
      {"/GROUP=0 /?", "error", "Invalid /GROUP=n parameter"},  // the earlier word counts
      {"in out /GROUP=0", "error", "Invalid /GROUP=n parameter"},
      {"in out /GROUP=-2", "error", "Invalid /GROUP=n parameter"},
      {"in out /GROUP=x", "error", "Invalid /GROUP=n parameter"},
      {"in out /GROUP", "error", "Invalid /GROUP=n parameter"},
      {"in out /GROUP=", "error", "Invalid /GROUP=n parameter"},
      {"in out /GROUPS=3", "error", "Invalid /GROUP=n parameter"},
      {"in out /GROUP=0.5", "error", "Invalid /GROUP=n parameter"},
      {"in out /GROUP=2147483648", "error", "Number too large: \"/GROUP=2147483648\""},
      {"in out /group=99999999999", "error", "Number too large: \"/group=99999999999\""},
      {"in out /COL 1-2147483648", "error", "Number too large: \"1-2147483648\""},
      {"in out /LINES 2147483648 3", "error", "Number too large: \"2147483648\""},
      {"in out /LINES 1 2147483648", "error", "Number too large: \"2147483648\""},
      {"in out /UNIQ", "error", "Unexpected parameter \"/UNIQ\""},
      {"in out /COL /Q 5-10", "error", "Unexpected parameter \"5-10\""},
      {"in out /COL /LF 5-10", "error", "Unexpected parameter \"5-10\""},
      {"in out Extra", "error", "Unexpected parameter \"Extra\""},
      {"in out -x", "error", "Unexpected parameter \"/x\""},
      {"in out /i -/I", "error", "Unexpected parameter \"//I\""},
      {"in /IN Bugs out", "error", "Unexpected parameter \"out\""},
      {"in out /COL 1-10 21-30", "error", "Unexpected parameter \"21-30\""},
      {"in out /IN a **** b", "error", "Unexpected parameter \"b\""},
      {"in out \"Marvin Martian\"", "error", "Unexpected parameter \"Marvin Martian\""},
      {"in out /IN a", "done", ""},
      {"", "done", ""},
      // The values of the run switches.
      {"in out /MIN=0", "error", "Invalid /MIN=k parameter"},
      {"in out /MIN", "error", "Invalid /MIN=k parameter"},
      {"in out /MIN=x", "error", "Invalid /MIN=k parameter"},
      {"in out /MIN=-2", "error", "Invalid /MIN=k parameter"},
      {"in out /MAX=0", "error", "Invalid /MAX=k parameter"},
      {"in out /MAX=", "error", "Invalid /MAX=k parameter"},
      {"in out /MAX=2147483648", "error", "Number too large: \"/MAX=2147483648\""},
      {"in out /HEADER=x", "error", "Invalid /HEADER=n parameter"},
      {"in out /HEADER", "error", "Invalid /HEADER=n parameter"},
      {"in out /HEADER=-1", "error", "Invalid /HEADER=n parameter"},
      {"in out /HEADER=9999999999", "error", "Number too large: \"/HEADER=9999999999\""},
      {"in out /THREADS=0", "error", "Invalid /THREADS=n parameter"},
      {"in out /MEMORY", "error", "Invalid /MEMORY=n parameter"},
      {"in out /MEMORY=K", "error", "Invalid /MEMORY=n parameter"},
      {"in out /MEMORY=-1", "error", "Invalid /MEMORY=n parameter"},
      {"in out /MEMORY=1.5", "error", "Invalid /MEMORY=n parameter"},
      {"in out /MEMORY=64KB", "error", "Invalid /MEMORY=n parameter"},
      {"in out /MEMORY=99999999999G", "error", "Invalid /MEMORY=n parameter"},
      {"in out --memory=x", "error", "Invalid /MEMORY=n parameter"},
      {"in out /THREADS", "error", "Invalid /THREADS=n parameter"},
      {"in out /THREADS=x", "error", "Invalid /THREADS=n parameter"},
      {"in out --threads=-1", "error", "Invalid /THREADS=n parameter"},
      {"in out /THREADS=2147483648", "error", "Number too large: \"/THREADS=2147483648\""},
      {"in out /SEP=a", "error",
       "Invalid /SEP=c parameter \"a\": use TAB, BLANK, CSV or one character such as , ; | :"},
      {"in out /SEP=", "error",
       "Invalid /SEP=c parameter \"\": use TAB, BLANK, CSV or one character such as , ; | :"},
      {"in out /sep=tabs", "error",
       "Invalid /SEP=c parameter \"tabs\": use TAB, BLANK, CSV or one character such as , ; | :"},
      {"in out /FIELDS /Q 2-3", "error", "Unexpected parameter \"2-3\""},
  };
  for (const Case& c : cases) {
    Outcome out = interpret_line(c.tail);
    EXPECT_EQ(kind_name(out.result.kind), c.kind) << c.tail;
    EXPECT_EQ(out.result.message, c.message) << c.tail;
  }
}

// A word typed with a leading "-" that is no switch is never opened as a
// path at the root: refused, the console with the DOS message, the line on
// standard error with the word as typed (and uniq's option with what does
// its job here). After /IN the DOS rule stays.
TEST(Interpret, DashedWordsAreNoFileNames) {
  struct Case {
    std::string tail;
    std::string kind;
    std::string message;
    std::string line;
  } cases[] = {
      {"words.txt -o", "error", "Unexpected parameter \"/o\"",
       "unexpected parameter \"-o\"; a file name that begins with '-' is written ./-o, or after "
       "--; try 'siftone --help'"},
      {"-trial.txt out", "error", "Unexpected parameter \"/trial.txt\"",
       "unexpected parameter \"-trial.txt\"; a file name that begins with '-' is written "
       "./-trial.txt, or after --; try 'siftone --help'"},
      {"in out -x", "error", "Unexpected parameter \"/x\"",
       "unexpected parameter \"-x\"; try 'siftone --help'"},
      {"in -d", "error", "Unexpected parameter \"/d\"",
       "unexpected parameter \"-d\" (uniq's -d is --min=2, or siftone uniq -d)"},
      {"in out -u", "error", "Unexpected parameter \"/u\"",
       "unexpected parameter \"-u\" (uniq's -u is --max=1, or siftone uniq -u)"},
      {"-D in", "error", "Unexpected parameter \"/D\"",
       "unexpected parameter \"-D\" (uniq's -D is --all --min=2, or siftone uniq -D)"},
      {"in out -z", "error", "Unexpected parameter \"/z\"",
       "unexpected parameter \"-z\" (uniq's -z is --zero, or siftone uniq -z)"},
      {"in out -w", "error", "Unexpected parameter \"/w\"",
       "unexpected parameter \"-w\" (uniq's -w is --columns 1-N, or siftone uniq -w)"},
      {"in out --all-repeated=both", "error", "Unknown option \"--all-repeated=both\"",
       "--all-repeated=both: --all-repeated takes none, prepend or separate; try 'siftone "
       "--help'"},
      // Still the DOS rule: a search word, a quoted word, "-" alone, --.
      {"in out /IN -5", "done", "", ""},
      {"\"-x\" out", "done", "", ""},
      {"- out", "done", "", ""},
      {"-- -x out", "done", "", ""},
  };
  for (const Case& c : cases) {
    Outcome out = interpret_line(c.tail);
    EXPECT_EQ(kind_name(out.result.kind), c.kind) << c.tail;
    EXPECT_EQ(out.result.message, c.message) << c.tail;
    EXPECT_EQ(out.result.line, c.line) << c.tail;
  }
}

TEST(Interpret, WordsAfterTheTwentiethAreInterpretedLikeTheOthers) {
  std::string padding;
  for (int i = 0; i < 14; ++i) padding += " /Q";
  {
    Outcome out = interpret_line("in out" + padding + " extra");
    EXPECT_EQ(kind_name(out.result.kind), "error");
    EXPECT_EQ(out.result.message, "Unexpected parameter \"extra\"");
  }
  expect_command_line({"in out" + padding + " /DUP", {"mode=DUPLICATES"}});
  // A long expression and a switch after it.
  std::string expression = "in out /IN a";
  for (char c = 'b'; c <= 'm'; ++c) expression += std::string(" OR ") + c;
  expect_command_line({expression + " /DUP", {"items=25", "mode=DUPLICATES"}});
  // More than twenty column and line ranges: each has its own range.
  std::string ranges = "in out";
  for (int i = 1; i <= 25; ++i) ranges += " /COL " + std::to_string(i) + "-" + std::to_string(i);
  for (int i = 1; i <= 22; ++i) ranges += " /LINES " + std::to_string(i) + " 1";
  Outcome out = interpret_line(ranges);
  ASSERT_EQ(kind_name(out.result.kind), "done") << out.result.message;
  ASSERT_EQ(out.command_line.columns.size(), 25u);
  ASSERT_EQ(out.command_line.lines.size(), 22u);
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ(out.command_line.columns[i].first, int32_t(i + 1));
  for (size_t i = 0; i < 22; ++i) EXPECT_EQ(out.command_line.lines[i].first, int32_t(i + 1));
}

TEST(Interpret, ParmLinesUnderDebug) {
  struct Case {
    std::string tail;
    std::string console;
  } cases[] = {
      {"/DEBUG in out", "Parm 6        in\nParm 7        out\n"},
      {"in /DEBUG out", "Parm 7        out\n"},
      // The word as it stands after the "-" change; the used-up count word
      // is not shown; slot numbers of two digits keep the word in column 15.
      {"/DEBUG in out -q /COL 5 3 /Q",
       "Parm 6        in\nParm 7        out\nParm 8        /q\nParm 9        /COL\n"
       "Parm 10       5\nParm 12       /Q\n"},
      {"/DEBUG \"a b\" \"\" out", "Parm 6        a b\nParm 8        out\n"},
      // A quoted word keeps its "-", and so does "-" alone.
      {"/DEBUG - \"-x\" /IN \"-5\" -",
       "Parm 6        -\nParm 7        -x\nParm 8        /IN\n"
       "Parm 9        -5\nParm 10       -\n"},
      // Words before the help word are still applied.
      {"/DEBUG in /?", "Parm 6        in\nParm 7        /?\n"},
      {"in out", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(interpret_line(c.tail).console, c.console) << c.tail;
}

// A message names the word as typed: on a terminal its control bytes are
// shown printable.
TEST(Interpret, AMessageNamesTheWordPrintableOnATerminal) {
  Outcome out = interpret_line("in out \x1b[2J");
  ASSERT_EQ(kind_name(out.result.kind), "error");
  EXPECT_EQ(out.result.message, "Unexpected parameter \"\x1b[2J\"");
  CapturedConsole terminal(true);
  terminal.console().show_line(out.result.message);
  EXPECT_EQ(terminal.text(), "Unexpected parameter \"^[[2J\"\n");
}

}  // namespace
}  // namespace siftone
