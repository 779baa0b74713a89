#include "setup/interpreter.h"

#include <optional>
#include <string>

#include "base/helpers.h"
#include "platform/console.h"
#include "setup/ranges.h"
#include "setup/texts.h"

namespace siftone {

InterpretResult interpret(ArgumentList& list, Settings& settings, Console& console) {
  SwitchWalk walk;
  for (size_t slot = 0; slot < list.size(); ++slot) {
    std::string& word = list.words[slot];
    const bool quoted = list.quoted[slot];
    // "-" alone names a standard stream; a quoted word is plain text.
    const bool dashed = !quoted && word.size() > 1 && word[0] == '-';
    if (dashed) word[0] = '/';
    if (settings.debug && !word.empty())
      console.show_line(texts::parm_line(static_cast<int>(slot) + 1, word));
    const std::string u = upper(word);
    if (u.empty()) continue;

    // A quoted word is never a switch. While a range word is pending, only
    // the switches that end or keep the wait act; the others are taken as
    // the range word.
    const SwitchRow* row = quoted ? nullptr : find_switch(u, dashed);
    if (row != nullptr && (!walk.pending || row->range_word != RangeWord::kIsIt)) {
      walk.expression_mode = false;
      if (row->range_word == RangeWord::kEndsIt) walk.pending.reset();
      if (std::optional<InterpretResult> stop = row->action(SwitchUse{word, u}, settings, walk))
        return *stop;
      continue;
    }

    if (walk.pending) {
      size_t used = 1;
      Message message;
      if (!read_range_word(list, slot, *walk.pending, settings, &used, &message))
        return {InterpretResult::kError, message};
      slot += used - 1;
      walk.expression_mode = false;
      walk.pending.reset();
      continue;
    }

    if (settings.input_name.empty()) {
      settings.input_name = u;
      settings.input_path = word;
      walk.expression_mode = false;
    } else if (settings.output_name.empty()) {
      settings.output_name = u;
      settings.output_path = word;
      walk.expression_mode = false;
    } else if (!walk.expression_mode) {
      return {InterpretResult::kError, texts::unexpected_parameter(word)};
    } else {
      Message message;
      if (!settings.expression.take_word(word, u, quoted, &message))
        return {InterpretResult::kSearchError, message};
    }
  }
  return {};
}

}  // namespace siftone
