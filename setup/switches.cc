#include "setup/switches.h"

#include <algorithm>
#include <string>

#include "base/helpers.h"
#include "setup/field_separator.h"
#include "setup/ranges.h"
#include "setup/run_checks.h"
#include "setup/texts.h"

namespace siftone {

namespace {

using Result = std::optional<InterpretResult>;

Result help(SwitchUse, CommandLine&, SwitchWalk&) {
  return InterpretResult{InterpretResult::kHelp, {}};
}

Result version(SwitchUse, CommandLine&, SwitchWalk&) {
  return InterpretResult{InterpretResult::kVersion, {}};
}

Result linux_help(SwitchUse, CommandLine&, SwitchWalk&) {
  return InterpretResult{InterpretResult::kLinuxHelp, {}};
}

// "****" fills an unused slot of the options block.
Result filler(SwitchUse, CommandLine&, SwitchWalk&) { return std::nullopt; }

template <Disposition kDisposition>
Result set_output_disposition(SwitchUse, CommandLine& command_line, SwitchWalk&) {
  command_line.disposition = kDisposition;
  return std::nullopt;
}

template <SelectionMode kMode>
Result set_selection_mode(SwitchUse, CommandLine& command_line, SwitchWalk&) {
  command_line.mode = kMode;
  return std::nullopt;
}

template <bool CommandLine::*kFlag, bool kValue>
Result set_flag(SwitchUse, CommandLine& command_line, SwitchWalk&) {
  command_line.*kFlag = kValue;
  return std::nullopt;
}

// /GROUP=n: the size starts after the seventh character ("/GROUP=" or any
// other separator); --group=n, --group n.
Result group(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  std::string_view number = use.value;
  if (leading_decimal(number) < 1)
    return InterpretResult{InterpretResult::kError, std::string(texts::kInvalidGroup),
                           texts::invalid_group_line(use.word)};
  // The check read a "+" sign as part of the number; the size must agree
  // with it (text_to_number knows no "+").
  std::string_view digits = number;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  std::optional<int32_t> size = text_to_number(digits);
  if (!size)
    return InterpretResult{InterpretResult::kError, texts::number_too_large(use.word),
                           texts::number_too_large_line(use.word)};
  command_line.group_size = *size;
  command_line.whole_run = false;
  return std::nullopt;
}

// A text mode switch: /LF, /NUL and /-LF (DOS text) set their mode; /-NUL
// undoes /NUL only (the input decides again), and leaves another mode as
// it is.
template <TextMode kMode, bool kOn>
Result set_text_mode(SwitchUse, CommandLine& command_line, SwitchWalk&) {
  if (kOn) {
    command_line.text_mode = kMode;
  } else if (command_line.text_mode == kMode) {
    command_line.text_mode = TextMode::kFromData;
  }
  return std::nullopt;
}

// /SILENT, /-SILENT: either says whether the console is shown.
template <bool kOn>
Result set_silent(SwitchUse, CommandLine& command_line, SwitchWalk&) {
  command_line.silent = kOn;
  command_line.silent_given = true;
  return std::nullopt;
}

// /C, /I: as the flags; the forms uniq users type by habit (-c, -i,
// --ignore-case) are noted, for the warning when they do nothing.
template <bool CommandLine::*kFlag, bool CommandLine::*kTyped, bool kLongFormToo>
Result habit_flag(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  command_line.*kFlag = true;
  if (use.dashed || (kLongFormToo && use.long_form)) command_line.*kTyped = true;
  return std::nullopt;
}

// The long names GNU uniq also has, with uniq's meaning: --unique is
// /MAX=1 (uniq -u), --repeated /MIN=2 (uniq -d), --all-repeated /ALL
// /MIN=2 (uniq -D; =prepend puts an empty line before each run written,
// =separate one between two of them, =none neither).
Result uniq_unique(SwitchUse, CommandLine& command_line, SwitchWalk&) {
  command_line.max_run = 1;
  return std::nullopt;
}
Result uniq_repeated(SwitchUse, CommandLine& command_line, SwitchWalk&) {
  command_line.min_run = 2;
  return std::nullopt;
}
Result uniq_all_repeated(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  using Separator = RunRules::Separator;
  Separator separator = Separator::kNone;
  if (use.value == "prepend") {
    separator = Separator::kPrepend;
  } else if (use.value == "separate") {
    separator = Separator::kSeparate;
  } else if (!use.value.empty() && use.value != "none") {
    return InterpretResult{InterpretResult::kError, texts::unknown_option(use.word),
                           texts::all_repeated_method_line(use.word)};
  }
  command_line.run_separator = separator;
  command_line.whole_run = true;
  command_line.min_run = 2;
  return std::nullopt;
}

// --output=FILE: the output named as a long option.
Result output_name(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  command_line.output_name = upper(use.value);
  command_line.output_path = std::string(use.value);
  return std::nullopt;
}

// The whole number of a value switch (`use.value`), read as /GROUP=n
// reads its size: a value below `least` is refused with `invalid` and its
// line, one too large for 32 bits with "Number too large".
Result read_number(SwitchUse use, int least, std::string_view invalid, Message invalid_line,
                   int64_t* number) {
  std::string_view digits = use.value;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const bool starts_with_digit =
      !digits.empty() &&
      (digit(digits[0]) || (digits[0] == '+' && digits.size() > 1 && digit(digits[1])));
  if (!starts_with_digit || leading_decimal(digits) < least)
    return InterpretResult{InterpretResult::kError, std::string(invalid), std::move(invalid_line)};
  if (digits[0] == '+') digits.remove_prefix(1);
  std::optional<int32_t> value = text_to_number(digits);
  if (!value)
    return InterpretResult{InterpretResult::kError, texts::number_too_large(use.word),
                           texts::number_too_large_line(use.word)};
  *number = *value;
  return std::nullopt;
}

// /MIN=k, /MAX=k: run sizes of at least 1; --min=k, --max=k.
Result min_run(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  return read_number(use, 1, texts::kInvalidMin, texts::invalid_run_size_line(use.word, "/MIN=k"),
                     &command_line.min_run);
}
Result max_run(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  return read_number(use, 1, texts::kInvalidMax, texts::invalid_run_size_line(use.word, "/MAX=k"),
                     &command_line.max_run);
}

// /HEADER=n: n lines, 0 for none; --header=n.
Result header(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  return read_number(use, 0, texts::kInvalidHeader, texts::invalid_header_line(use.word),
                     &command_line.header_lines);
}

// /THREADS=n: at least 1; --threads=N.
Result threads(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  return read_number(use, 1, texts::kInvalidThreads, texts::invalid_threads_line(use.word),
                     &command_line.threads);
}

// /MEMORY=n: n MiB, or n KiB, MiB or GiB after a K, M or G (either case);
// 0: no limit; --memory=N.
Result memory(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  std::string_view value = use.value;
  int shift = 20;
  if (!value.empty()) {
    switch (value.back()) {
      case 'K':
      case 'k':
        shift = 10;
        value.remove_suffix(1);
        break;
      case 'M':
      case 'm':
        shift = 20;
        value.remove_suffix(1);
        break;
      case 'G':
      case 'g':
        shift = 30;
        value.remove_suffix(1);
        break;
      default: break;
    }
  }
  int64_t number = 0;
  const bool digits =
      !value.empty() && value.size() <= 12 &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits)
    for (const char c : value) number = number * 10 + (c - '0');
  if (!digits || number > (int64_t{1} << (62 - shift)))
    return InterpretResult{InterpretResult::kError, std::string(texts::kInvalidMemory),
                           texts::invalid_memory_line(use.word)};
  command_line.memory = number << shift;
  return std::nullopt;
}

// /SEP=c: TAB, BLANK or one character, as typed; --separator=c.
Result separator(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  const std::optional<FieldSeparator> parsed = parse_separator(use.value);
  if (!parsed)
    return InterpretResult{InterpretResult::kError, texts::invalid_separator(use.value),
                           texts::invalid_separator_line(use.value)};
  command_line.separator = *parsed;
  return std::nullopt;
}

// --csv: comma CSV; --csv-separator=c: CSV with that separator (the value
// as /SEP=c takes it after "CSV").
Result csv(SwitchUse, CommandLine& command_line, SwitchWalk&) {
  command_line.separator = {',', false, true};
  return std::nullopt;
}
Result csv_separator(SwitchUse use, CommandLine& command_line, SwitchWalk&) {
  const std::optional<FieldSeparator> parsed = parse_separator("CSV" + std::string(use.value));
  if (!parsed || use.value.empty())
    return InterpretResult{InterpretResult::kError, texts::invalid_separator(use.value),
                           texts::invalid_separator_line(use.value)};
  command_line.separator = {parsed->byte, false, true};
  return std::nullopt;
}

// /ALL: every line of a run is in the group; /-ALL undoes /ALL only (a
// /GROUP=n given after it stays).
template <bool kOn>
Result whole_run(SwitchUse, CommandLine& command_line, SwitchWalk&) {
  if (kOn) {
    command_line.whole_run = true;
  } else if (command_line.whole_run) {
    command_line.whole_run = false;
    command_line.group_size = 1;
  }
  return std::nullopt;
}

Result fields(SwitchUse, CommandLine& command_line, SwitchWalk& walk) {
  open_range(RangeKind::kField, command_line);
  walk.pending = RangeKind::kField;
  return std::nullopt;
}

Result columns(SwitchUse, CommandLine& command_line, SwitchWalk& walk) {
  open_range(RangeKind::kColumn, command_line);
  walk.pending = RangeKind::kColumn;
  return std::nullopt;
}

Result lines(SwitchUse, CommandLine& command_line, SwitchWalk& walk) {
  open_range(RangeKind::kLine, command_line);
  walk.pending = RangeKind::kLine;
  return std::nullopt;
}

// The plain words after /IN are search words.
Result start_search(SwitchUse, CommandLine&, SwitchWalk& walk) {
  walk.expression_mode = true;
  return std::nullopt;
}

constexpr RangeWord kEnds = RangeWord::kEndsIt;
constexpr RangeWord kKeeps = RangeWord::kKeepsIt;
constexpr RangeWord kIsIt = RangeWord::kIsIt;

constexpr LongValue kInWord = LongValue::kInWord;
constexpr LongValue kNextWords = LongValue::kNextWords;
constexpr LongValue kAfterEquals = LongValue::kAfterEquals;

// In the order they are tried. --help, -h and --version are the words a
// Linux user tries first; they act as /? does, also while a range word is
// pending. /LF and /-LF set a setting as /Q does: they end a pending range
// word (which is then missing) rather than being taken as it; so do the
// run switches (/NUL to /HEADER=n), which match whole words only.
// word (which is then missing) rather than being taken as it. A row with
// no DOS word is reached by its long name only.
constexpr SwitchRow kSwitches[] = {
    {"*", Match::kAllAsterisks, kKeeps, filler},
    {"/?", Match::kExact, kKeeps, help},
    {"/HELP", Match::kExact, kKeeps, help},
    {"HELP", Match::kExact, kKeeps, help},
    {"", Match::kExact, kKeeps, linux_help, "HELP"},
    {"/H", Match::kDashed, kKeeps, linux_help},
    {"", Match::kExact, kKeeps, version, "VERSION"},
    {"/Q", Match::kExact, kEnds, set_flag<&CommandLine::quiet, true>, "NO-PROGRESS"},
    {"/SILENT", Match::kExact, kEnds, set_silent<true>, "SILENT"},
    {"", Match::kExact, kEnds, set_silent<true>, "QUIET"},  // as GNU tools take it
    {"/-SILENT", Match::kExact, kEnds, set_silent<false>, "NO-SILENT"},
    {"", Match::kExact, kEnds, output_name, "OUTPUT", kInWord},
    {"/OVERWRITE", Match::kExact, kEnds, set_output_disposition<Disposition::kOverwrite>,
     "OVERWRITE"},
    {"/-OVERWRITE", Match::kExact, kEnds, set_output_disposition<Disposition::kRefuse>,
     "NO-OVERWRITE"},
    {"/OVERASK", Match::kExact, kEnds, set_output_disposition<Disposition::kAsk>, "ASK"},
    {"/APPEND", Match::kExact, kEnds, set_output_disposition<Disposition::kAppend>, "APPEND"},
    {"/UNIQUE", Match::kExact, kEnds, set_selection_mode<SelectionMode::kUnique>, "FIRST"},
    {"", Match::kExact, kEnds, uniq_unique, "UNIQUE"},
    {"", Match::kExact, kEnds, uniq_repeated, "REPEATED"},
    {"", Match::kExact, kEnds, uniq_all_repeated, "ALL-REPEATED", kAfterEquals},
    {"/LF", Match::kExact, kEnds, set_text_mode<TextMode::kLinux, true>, "LF"},
    {"/-LF", Match::kExact, kEnds, set_text_mode<TextMode::kDos, true>, "NO-LF"},
    {"/NUL", Match::kExact, kEnds, set_text_mode<TextMode::kNul, true>, "ZERO"},
    {"", Match::kExact, kEnds, set_text_mode<TextMode::kNul, true>, "ZERO-TERMINATED"},
    {"/-NUL", Match::kExact, kEnds, set_text_mode<TextMode::kNul, false>, "NO-ZERO"},
    {"/TRIM", Match::kExact, kEnds, set_flag<&CommandLine::trim_blanks, true>, "TRIM-BLANKS"},
    {"/-TRIM", Match::kExact, kEnds, set_flag<&CommandLine::trim_blanks, false>, "NO-TRIM-BLANKS"},
    {"/COUNT", Match::kExact, kEnds, set_flag<&CommandLine::count, true>, "COUNT"},
    {"/-COUNT", Match::kExact, kEnds, set_flag<&CommandLine::count, false>, "NO-COUNT"},
    {"/MIN", Match::kValue, kEnds, min_run, "MIN", kInWord, 5},
    {"/MAX", Match::kValue, kEnds, max_run, "MAX", kInWord, 5},
    {"/ALL", Match::kExact, kEnds, whole_run<true>, "ALL"},
    {"/-ALL", Match::kExact, kEnds, whole_run<false>, "NO-ALL"},
    {"/FOLD", Match::kExact, kEnds, set_flag<&CommandLine::fold_keys, true>, "IGNORE-KEY-CASE"},
    {"/-FOLD", Match::kExact, kEnds, set_flag<&CommandLine::fold_keys, false>,
     "NO-IGNORE-KEY-CASE"},
    {"/FIELDS", Match::kExact, kEnds, fields, "FIELDS", kNextWords},
    {"/SEP", Match::kValue, kEnds, separator, "SEPARATOR", kInWord, 5},
    // CSV fields (also /SEP=CSV, /SEP=CSV;).
    {"", Match::kExact, kEnds, csv, "CSV"},
    {"", Match::kValue, kEnds, csv_separator, "CSV-SEPARATOR", kInWord},
    {"/HEADER", Match::kValue, kEnds, header, "HEADER", kInWord, 8},
    {"/THREADS", Match::kValue, kEnds, threads, "THREADS", kInWord, 9},
    {"/MEMORY", Match::kValue, kEnds, memory, "MEMORY", kInWord, 8},
    // The unsorted grouping.
    {"/UNSORTED", Match::kExact, kEnds, set_flag<&CommandLine::unsorted, true>, "UNSORTED"},
    {"/-UNSORTED", Match::kExact, kEnds, set_flag<&CommandLine::unsorted, false>, "NO-UNSORTED"},
    {"/DUP", Match::kPrefix, kEnds, set_selection_mode<SelectionMode::kDuplicates>, "DUPLICATES"},
    {"/GROUP", Match::kPrefix, kEnds, group, "GROUP", kInWord, 7},
    {"/COL", Match::kPrefix, kEnds, columns, "COLUMNS", kNextWords},
    {"/LINES", Match::kPrefix, kEnds, lines, "LINES", kNextWords},
    {"/V", Match::kExact, kIsIt, set_flag<&CommandLine::invert, true>, "INVERT"},
    {"/-V", Match::kExact, kIsIt, set_flag<&CommandLine::invert, false>, "NO-INVERT"},
    {"/I", Match::kExact, kIsIt,
     habit_flag<&CommandLine::ignore_case, &CommandLine::typed_dash_i, true>, "IGNORE-CASE"},
    {"/-I", Match::kExact, kIsIt, set_flag<&CommandLine::ignore_case, false>, "NO-IGNORE-CASE"},
    {"/C", Match::kExact, kIsIt,
     habit_flag<&CommandLine::columns_as_given, &CommandLine::typed_dash_c, false>,
     "COLUMNS-AS-GIVEN"},
    {"/-C", Match::kExact, kIsIt, set_flag<&CommandLine::columns_as_given, false>,
     "NO-COLUMNS-AS-GIVEN"},
    {"/DEBUG", Match::kExact, kIsIt, set_flag<&CommandLine::debug, true>, "DEBUG"},
    {"/IN", Match::kExact, kIsIt, start_search, "IN", kNextWords},
};

bool matches(const SwitchRow& row, std::string_view upper, bool dashed) {
  if (row.word.empty()) return false;  // long form only
  switch (row.match) {
    case Match::kExact: return upper == row.word;
    case Match::kDashed: return dashed && upper == row.word;
    case Match::kPrefix: return upper.substr(0, row.word.size()) == row.word;
    case Match::kValue: {
      if (upper.substr(0, row.word.size()) != row.word) return false;
      if (upper.size() == row.word.size()) return true;
      const char next = upper[row.word.size()];
      return !((next >= '0' && next <= '9') || (next >= 'A' && next <= 'Z'));
    }
    case Match::kAllAsterisks:
      return !upper.empty() &&
             std::all_of(upper.begin(), upper.end(), [](char c) { return c == '*'; });
  }
  return false;
}

}  // namespace

const SwitchRow* find_switch(std::string_view upper, bool dashed) {
  for (const SwitchRow& row : kSwitches)
    if (matches(row, upper, dashed)) return &row;
  return nullptr;
}

const SwitchRow* find_long_switch(std::string_view upper_name) {
  if (upper_name.empty()) return nullptr;
  for (const SwitchRow& row : kSwitches)
    if (row.long_name == upper_name) return &row;
  return nullptr;
}

}  // namespace siftone
