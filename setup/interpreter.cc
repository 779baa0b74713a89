#include "setup/interpreter.h"

#include <optional>
#include <string>

#include "base/helpers.h"
#include "platform/console.h"
#include "setup/ranges.h"
#include "setup/texts.h"

namespace siftone {

namespace {

// A word that begins with "--" and has a name after it: a long option.
bool is_long_option(std::string_view word) { return word.size() > 2 && word.substr(0, 2) == "--"; }

// The long option in `slot`: its row acts as the DOS form's would. Its
// value, when the row takes one, comes after "=" or is the next word.
std::optional<InterpretResult> long_option(ArgumentList& list, size_t* slot,
                                           CommandLine& command_line, SwitchWalk& walk) {
  const std::string typed = list.words[*slot];
  const std::string u = upper(typed);
  const size_t equals = u.find('=');
  const std::string_view name =
      std::string_view(u).substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
  const SwitchRow* row = find_long_switch(name);
  if (row == nullptr)
    return InterpretResult{InterpretResult::kError, texts::unknown_option(typed),
                           texts::unknown_option_line(typed)};
  const bool joined = equals != std::string::npos;
  if (joined && row->long_value == LongValue::kNone)
    return InterpretResult{InterpretResult::kError, texts::option_takes_no_value(typed),
                           texts::option_takes_no_value_line(typed)};

  // The word a message names: the option with its value as typed.
  std::string shown = typed;
  std::string value;
  if (row->long_value == LongValue::kInWord) {
    if (joined) {
      value = typed.substr(equals + 1);
    } else if (*slot + 1 < list.size()) {
      ++*slot;
      value = list.words[*slot];
      shown += ' ';
      shown += value;
    }
  } else if (row->long_value == LongValue::kAfterEquals && joined) {
    value = typed.substr(equals + 1);
  } else if (row->long_value == LongValue::kNextWords && joined) {
    // "--columns=1-5" reads as "--columns 1-5".
    list.insert_after(*slot, typed.substr(equals + 1));
    walk.value_slot = *slot + 1;
  }

  // A long option is never a range word: while one is pending, a row that
  // would be taken as it ends the wait instead (the range word is then
  // missing).
  walk.expression_mode = false;
  if (row->range_word == RangeWord::kEndsIt || row->range_word == RangeWord::kIsIt)
    walk.pending.reset();
  const std::string shown_upper = upper(shown);
  std::optional<InterpretResult> result =
      row->action(SwitchUse{shown, shown_upper, value, false, true}, command_line, walk);
  walk.long_expression = walk.expression_mode;
  return result;
}

}  // namespace

InterpretResult interpret(ArgumentList& list, CommandLine& command_line, Console& console) {
  SwitchWalk walk;
  for (size_t slot = 0; slot < list.size(); ++slot) {
    const bool quoted = list.quoted[slot];
    // A quoted word is plain text, and so is every word after "--" and the
    // value of "--name=value".
    const bool may_be_switch = !quoted && !walk.switches_ended && slot != walk.value_slot;
    const bool ends_switches = may_be_switch && list.words[slot] == "--";
    const bool long_form = may_be_switch && is_long_option(list.words[slot]);
    // "-" alone names a standard stream.
    const bool dashed = may_be_switch && !long_form && !ends_switches &&
                        list.words[slot].size() > 1 && list.words[slot][0] == '-';
    if (dashed) list.words[slot][0] = '/';
    if (command_line.debug && !list.words[slot].empty())
      console.show_line(texts::parm_line(static_cast<int>(slot) + 1, list.words[slot]));

    if (ends_switches) {
      // The end of the switches: every later word is a file name or an
      // expression word. A range word still pending is missing.
      walk.switches_ended = true;
      walk.pending.reset();
      walk.long_expression = false;
      continue;
    }
    if (long_form) {
      if (std::optional<InterpretResult> stop = long_option(list, &slot, command_line, walk))
        return *stop;
      continue;
    }

    const std::string& word = list.words[slot];
    const std::string u = upper(word);
    if (u.empty()) continue;

    // While a range word is pending, only the switches that end or keep the
    // wait act; the others are taken as the range word.
    const SwitchRow* row = may_be_switch ? find_switch(u, dashed) : nullptr;
    if (row != nullptr && (!walk.pending || row->range_word != RangeWord::kIsIt)) {
      walk.expression_mode = false;
      walk.long_expression = false;
      if (row->range_word == RangeWord::kEndsIt) walk.pending.reset();
      std::string_view value;
      if (row->long_value == LongValue::kInWord && word.size() > row->value_at)
        value = std::string_view(word).substr(row->value_at);
      if (std::optional<InterpretResult> stop =
              row->action(SwitchUse{word, u, value, dashed, false}, command_line, walk))
        return *stop;
      continue;
    }

    if (walk.pending) {
      size_t used = 1;
      Message message, line;
      if (!read_range_word(list, slot, *walk.pending, command_line, &used, &message, &line))
        return {InterpretResult::kError, message, line};
      slot += used - 1;
      walk.expression_mode = false;
      walk.pending.reset();
      continue;
    }

    // A word typed with a leading "-" that is no switch is never a file
    // name: the DOS rule would open it as a path at the root ("-o" as
    // "/o").
    // After the long form --in the words are the search's up to the next
    // switch or "--", as a Linux user reads "siftone f --in foo": the names
    // left out are the standard streams, never a search word taken as one.
    const bool search_word = walk.expression_mode && walk.long_expression;
    const bool file_position =
        !search_word && (command_line.input_name.empty() || command_line.output_name.empty());
    if (dashed && (file_position || !walk.expression_mode)) {
      std::string typed = word;
      typed[0] = '-';
      return {InterpretResult::kError, texts::unexpected_parameter(word),
              texts::unexpected_dashed_word_line(typed, file_position)};
    }
    if (search_word) {
      Message message;
      if (!command_line.expression.take_word(word, u, quoted, &message))
        return {InterpretResult::kErrorOnClearedScreen, message, texts::search_error_line(message)};
    } else if (command_line.input_name.empty()) {
      command_line.input_name = u;
      command_line.input_path = word;
      walk.expression_mode = false;
    } else if (command_line.output_name.empty()) {
      command_line.output_name = u;
      command_line.output_path = word;
      walk.expression_mode = false;
    } else if (!walk.expression_mode) {
      return {InterpretResult::kError, texts::unexpected_parameter(word),
              texts::unexpected_parameter_line(word)};
    } else {
      Message message;
      if (!command_line.expression.take_word(word, u, quoted, &message))
        return {InterpretResult::kErrorOnClearedScreen, message, texts::search_error_line(message)};
    }
  }
  return {};
}

}  // namespace siftone
