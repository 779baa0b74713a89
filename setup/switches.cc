#include "setup/switches.h"

#include <algorithm>
#include <string>

#include "base/helpers.h"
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

Result linux_help(SwitchUse, Settings&, SwitchWalk&) {
  return InterpretResult{InterpretResult::kLinuxHelp, {}};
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
// other separator); --group=n, --group n.
Result group(SwitchUse use, Settings& settings, SwitchWalk&) {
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
  settings.group_size = *size;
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

constexpr LongValue kInWord = LongValue::kInWord;
constexpr LongValue kNextWords = LongValue::kNextWords;

// In the order they are tried. --help, -h and --version are the words a
// Linux user tries first; they act as /? does, also while a range word is
// pending. /LF and /-LF set a setting as /Q does: they end a pending range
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
    {"/Q", Match::kExact, kEnds, set_flag<&Settings::quiet, true>, "QUIET"},
    {"/SILENT", Match::kExact, kEnds, set_flag<&Settings::silent, true>, "SILENT"},
    {"/-SILENT", Match::kExact, kEnds, set_flag<&Settings::silent, false>, "NO-SILENT"},
    {"/OVERWRITE", Match::kExact, kEnds, set_output_disposition<Disposition::kOverwrite>,
     "OVERWRITE"},
    {"/-OVERWRITE", Match::kExact, kEnds, set_output_disposition<Disposition::kRefuse>,
     "NO-OVERWRITE"},
    {"/OVERASK", Match::kExact, kEnds, set_output_disposition<Disposition::kAsk>, "ASK"},
    {"/APPEND", Match::kExact, kEnds, set_output_disposition<Disposition::kAppend>, "APPEND"},
    {"/UNIQUE", Match::kExact, kEnds, set_selection_mode<SelectionMode::kUnique>, "UNIQUE"},
    {"/LF", Match::kExact, kEnds, set_flag<&Settings::linux_text, true>, "LF"},
    {"/-LF", Match::kExact, kEnds, set_flag<&Settings::linux_text, false>, "NO-LF"},
    {"/DUP", Match::kPrefix, kEnds, set_selection_mode<SelectionMode::kDuplicates>, "DUPLICATES"},
    {"/GROUP", Match::kPrefix, kEnds, group, "GROUP", kInWord, 7},
    {"/COL", Match::kPrefix, kEnds, columns, "COLUMNS", kNextWords},
    {"/LINES", Match::kPrefix, kEnds, lines, "LINES", kNextWords},
    {"/V", Match::kExact, kIsIt, set_flag<&Settings::invert, true>, "INVERT"},
    {"/-V", Match::kExact, kIsIt, set_flag<&Settings::invert, false>, "NO-INVERT"},
    {"/I", Match::kExact, kIsIt, set_flag<&Settings::ignore_case, true>, "IGNORE-CASE"},
    {"/-I", Match::kExact, kIsIt, set_flag<&Settings::ignore_case, false>, "NO-IGNORE-CASE"},
    {"/C", Match::kExact, kIsIt, set_flag<&Settings::columns_as_given, true>, "COLUMNS-AS-GIVEN"},
    {"/-C", Match::kExact, kIsIt, set_flag<&Settings::columns_as_given, false>,
     "NO-COLUMNS-AS-GIVEN"},
    {"/DEBUG", Match::kExact, kIsIt, set_flag<&Settings::debug, true>, "DEBUG"},
    {"/IN", Match::kExact, kIsIt, start_search, "IN", kNextWords},
};

bool matches(const SwitchRow& row, std::string_view upper, bool dashed) {
  if (row.word.empty()) return false;  // long form only
  switch (row.match) {
    case Match::kExact: return upper == row.word;
    case Match::kDashed: return dashed && upper == row.word;
    case Match::kPrefix: return upper.substr(0, row.word.size()) == row.word;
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
