#include "setup/switches.h"

#include <algorithm>
#include <string>

#include "base/helpers.h"
#include "driver/key_fields.h"
#include "driver/run_checks.h"
#include "setup/ranges.h"
#include "setup/texts.h"

namespace siftone {

namespace {

using Result = std::optional<InterpretResult>;

Result help(SwitchUse, Settings&, SwitchWalk&) {
  return InterpretResult{InterpretResult::kHelp, {}};
}

Result version(SwitchUse, Settings&, SwitchWalk&) {
  return InterpretResult{InterpretResult::kVersion, {}};
}

// "****" fills an unused slot of the options block.
Result filler(SwitchUse, Settings&, SwitchWalk&) { return std::nullopt; }

template <Disposition kDisposition>
Result set_output_disposition(SwitchUse, Settings& settings, SwitchWalk&) {
  settings.disposition = kDisposition;
  return std::nullopt;
}

template <SelectionMode kMode>
Result set_selection_mode(SwitchUse, Settings& settings, SwitchWalk&) {
  settings.mode = kMode;
  return std::nullopt;
}

template <bool Settings::*kFlag, bool kValue>
Result set_flag(SwitchUse, Settings& settings, SwitchWalk&) {
  settings.*kFlag = kValue;
  return std::nullopt;
}

// /GROUP=n: the size starts after the seventh character ("/GROUP=" or any
// other separator).
Result group(SwitchUse use, Settings& settings, SwitchWalk&) {
  std::string_view number = use.upper.size() > 7 ? use.upper.substr(7) : std::string_view{};
  if (leading_decimal(number) < 1)
    return InterpretResult{InterpretResult::kError, std::string(texts::kInvalidGroup)};
  // The check read a "+" sign as part of the number; the size must agree
  // with it (text_to_number knows no "+").
  std::string_view digits = number;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  std::optional<int32_t> size = text_to_number(digits);
  if (!size) return InterpretResult{InterpretResult::kError, texts::number_too_large(use.word)};
  settings.group_size = *size;
  return std::nullopt;
}

// A text mode switch: /LF, /NUL set their mode; /-LF, /-NUL undo their own
// (DOS text again), and leave another as it is.
template <TextMode kMode, bool kOn>
Result set_text_mode(SwitchUse, Settings& settings, SwitchWalk&) {
  if (kOn) {
    settings.text_mode = kMode;
  } else if (settings.text_mode == kMode) {
    settings.text_mode = TextMode::kDos;
  }
  return std::nullopt;
}

// What follows the name of a value switch and one separator character
// ("/MIN=2", "/MIN:2").
std::string_view value_of(std::string_view text, size_t name_size) {
  return text.size() > name_size + 1 ? text.substr(name_size + 1) : std::string_view{};
}

// The whole number of a value switch, read as /GROUP=n reads its size: a
// value below `least` is refused with `invalid`, one too large for 32 bits
// with "Number too large".
Result read_number(SwitchUse use, size_t name_size, int least, std::string_view invalid,
                   int64_t* number) {
  std::string_view digits = value_of(use.upper, name_size);
  const bool starts_with_digit =
      !digits.empty() &&
      ((digits[0] >= '0' && digits[0] <= '9') ||
       (digits[0] == '+' && digits.size() > 1 && digits[1] >= '0' && digits[1] <= '9'));
  if (!starts_with_digit || leading_decimal(digits) < least)
    return InterpretResult{InterpretResult::kError, std::string(invalid)};
  if (digits[0] == '+') digits.remove_prefix(1);
  std::optional<int32_t> value = text_to_number(digits);
  if (!value) return InterpretResult{InterpretResult::kError, texts::number_too_large(use.word)};
  *number = *value;
  return std::nullopt;
}

// /MIN=k, /MAX=k: run sizes of at least 1.
template <int64_t Settings::*kSize, const std::string_view* kInvalid>
Result run_size(SwitchUse use, Settings& settings, SwitchWalk&) {
  return read_number(use, 4, 1, *kInvalid, &(settings.*kSize));
}

// /HEADER=n: n lines, 0 for none.
Result header(SwitchUse use, Settings& settings, SwitchWalk&) {
  return read_number(use, 7, 0, texts::kInvalidHeader, &settings.header_lines);
}

// /SEP=c: TAB, BLANK or one character, as typed.
Result separator(SwitchUse use, Settings& settings, SwitchWalk&) {
  const std::string_view value = value_of(use.word, 4);
  const std::optional<FieldSeparator> parsed = parse_separator(value);
  if (!parsed) return InterpretResult{InterpretResult::kError, texts::invalid_separator(value)};
  settings.field_separator = parsed->byte;
  settings.blank_fields = parsed->blanks;
  return std::nullopt;
}

// /ALL: every line of a run is in the group; /-ALL undoes /ALL only (a
// /GROUP=n given after it stays).
template <bool kOn>
Result whole_run(SwitchUse, Settings& settings, SwitchWalk&) {
  if (kOn) {
    settings.group_size = Settings::kWholeRun;
  } else if (settings.group_size == Settings::kWholeRun) {
    settings.group_size = 1;
  }
  return std::nullopt;
}

Result fields(SwitchUse, Settings& settings, SwitchWalk& walk) {
  open_range(RangeKind::kField, settings);
  walk.pending = RangeKind::kField;
  return std::nullopt;
}

Result columns(SwitchUse, Settings& settings, SwitchWalk& walk) {
  open_range(RangeKind::kColumn, settings);
  walk.pending = RangeKind::kColumn;
  return std::nullopt;
}

Result lines(SwitchUse, Settings& settings, SwitchWalk& walk) {
  open_range(RangeKind::kLine, settings);
  walk.pending = RangeKind::kLine;
  return std::nullopt;
}

// The plain words after /IN are search words.
Result start_search(SwitchUse, Settings&, SwitchWalk& walk) {
  walk.expression_mode = true;
  return std::nullopt;
}

constexpr RangeWord kEnds = RangeWord::kEndsIt;
constexpr RangeWord kKeeps = RangeWord::kKeepsIt;
constexpr RangeWord kIsIt = RangeWord::kIsIt;

// In the order they are tried. --help, -h and --version are the words a
// Linux user tries first; they act as /? does, also while a range word is
// pending. /LF and /-LF set a setting as /Q does: they end a pending range
// word (which is then missing) rather than being taken as it; so do the
// run switches (/NUL to /HEADER=n), which match whole words only.
constexpr SwitchRow kSwitches[] = {
    {"*", Match::kAllAsterisks, kKeeps, filler},
    {"/?", Match::kExact, kKeeps, help},
    {"/HELP", Match::kExact, kKeeps, help},
    {"HELP", Match::kExact, kKeeps, help},
    {"/-HELP", Match::kDashed, kKeeps, help},
    {"/H", Match::kDashed, kKeeps, help},
    {"/-VERSION", Match::kDashed, kKeeps, version},
    {"/Q", Match::kExact, kEnds, set_flag<&Settings::quiet, true>},
    {"/OVERWRITE", Match::kExact, kEnds, set_output_disposition<Disposition::kOverwrite>},
    {"/-OVERWRITE", Match::kExact, kEnds, set_output_disposition<Disposition::kRefuse>},
    {"/OVERASK", Match::kExact, kEnds, set_output_disposition<Disposition::kAsk>},
    {"/APPEND", Match::kExact, kEnds, set_output_disposition<Disposition::kAppend>},
    {"/UNIQUE", Match::kExact, kEnds, set_selection_mode<SelectionMode::kUnique>},
    {"/LF", Match::kExact, kEnds, set_text_mode<TextMode::kLinux, true>},
    {"/-LF", Match::kExact, kEnds, set_text_mode<TextMode::kLinux, false>},
    {"/NUL", Match::kExact, kEnds, set_text_mode<TextMode::kNul, true>},
    {"/-NUL", Match::kExact, kEnds, set_text_mode<TextMode::kNul, false>},
    {"/COUNT", Match::kExact, kEnds, set_flag<&Settings::count, true>},
    {"/-COUNT", Match::kExact, kEnds, set_flag<&Settings::count, false>},
    {"/MIN", Match::kValue, kEnds, run_size<&Settings::min_run, &texts::kInvalidMin>},
    {"/MAX", Match::kValue, kEnds, run_size<&Settings::max_run, &texts::kInvalidMax>},
    {"/ALL", Match::kExact, kEnds, whole_run<true>},
    {"/-ALL", Match::kExact, kEnds, whole_run<false>},
    {"/FOLD", Match::kExact, kEnds, set_flag<&Settings::fold_keys, true>},
    {"/-FOLD", Match::kExact, kEnds, set_flag<&Settings::fold_keys, false>},
    {"/FIELDS", Match::kExact, kEnds, fields},
    {"/SEP", Match::kValue, kEnds, separator},
    {"/HEADER", Match::kValue, kEnds, header},
    {"/DUP", Match::kPrefix, kEnds, set_selection_mode<SelectionMode::kDuplicates>},
    {"/GROUP", Match::kPrefix, kEnds, group},
    {"/COL", Match::kPrefix, kEnds, columns},
    {"/LINES", Match::kPrefix, kEnds, lines},
    {"/V", Match::kExact, kIsIt, set_flag<&Settings::invert, true>},
    {"/-V", Match::kExact, kIsIt, set_flag<&Settings::invert, false>},
    {"/I", Match::kExact, kIsIt, set_flag<&Settings::ignore_case, true>},
    {"/-I", Match::kExact, kIsIt, set_flag<&Settings::ignore_case, false>},
    {"/C", Match::kExact, kIsIt, set_flag<&Settings::columns_as_given, true>},
    {"/-C", Match::kExact, kIsIt, set_flag<&Settings::columns_as_given, false>},
    {"/DEBUG", Match::kExact, kIsIt, set_flag<&Settings::debug, true>},
    {"/IN", Match::kExact, kIsIt, start_search},
};

bool matches(const SwitchRow& row, std::string_view upper, bool dashed) {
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

}  // namespace siftone
