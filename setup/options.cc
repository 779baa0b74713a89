#include "setup/options.h"

#include <algorithm>

#include "dos/console.h"
#include "dos/helpers.h"
#include "setup/file_setup.h"
#include "setup/help.h"
#include "setup/ranges.h"

namespace siftone {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool all_asterisks(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '*'; });
}

enum class Pending { kNone, kColumn, kLine };

}  // namespace

InterpretResult interpret(ArgumentList& list, Settings& settings, Console& console) {
  bool expression_mode = false;
  Pending pending = Pending::kNone;
  for (int slot = 0; slot < kSlots; ++slot) {
    std::string& word = list.words[slot];
    const bool quoted = list.quoted[slot];
    if (!word.empty() && word[0] == '-') word[0] = '/';
    if (settings.debug && !word.empty()) {
      std::string parm = "Parm " + std::to_string(slot + 1) + " ";
      if (parm.size() < 14) parm.append(14 - parm.size(), ' ');
      console.line(parm + word);
    }
    const std::string u = upper(word);
    if (u.empty()) continue;

    // Switches (a quoted word is never one).
    if (!quoted) {
      if (all_asterisks(u)) {
        expression_mode = false;
        continue;
      }
      if (u == "/?" || u == "/HELP" || u == "HELP") return {InterpretResult::kHelp, {}};
      bool is_switch = true;
      Pending opens = Pending::kNone;
      if (u == "/Q") {
        settings.quiet = true;
      } else if (u == "/OVERWRITE") {
        settings.disposition = Disposition::kOverwrite;
      } else if (u == "/-OVERWRITE") {
        settings.disposition = Disposition::kRefuse;
      } else if (u == "/OVERASK") {
        settings.disposition = Disposition::kAsk;
      } else if (u == "/APPEND") {
        settings.disposition = Disposition::kAppend;
      } else if (u == "/UNIQUE") {
        settings.mode = SelectionMode::kUnique;
      } else if (starts_with(u, "/DUP")) {
        settings.mode = SelectionMode::kDuplicates;
      } else if (starts_with(u, "/GROUP")) {
        std::string_view number = u.size() > 7 ? std::string_view(u).substr(7) : std::string_view{};
        if (leading_decimal(number) < 1) return {InterpretResult::kError, "Invalid /GROUP=n parameter"};
        // The check read a "+" sign as part of the number; the size must
        // agree with it (text_to_number knows no "+").
        std::string_view digits = number;
        if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
        std::optional<int32_t> size = text_to_number(digits);
        if (!size) return {InterpretResult::kError, number_too_large(word)};
        settings.group_size = *size;
      } else if (starts_with(u, "/COL")) {
        open_range(RangeKind::kColumn, settings);
        opens = Pending::kColumn;
      } else if (starts_with(u, "/LINES")) {
        open_range(RangeKind::kLine, settings);
        opens = Pending::kLine;
      } else {
        is_switch = false;
      }
      if (is_switch) {
        expression_mode = false;
        pending = opens;
        continue;
      }
    }

    if (pending != Pending::kNone) {
      int used = 1;
      std::string message;
      RangeKind kind = pending == Pending::kColumn ? RangeKind::kColumn : RangeKind::kLine;
      if (!read_range_word(list, slot, kind, settings, &used, &message))
        return {InterpretResult::kError, message};
      slot += used - 1;
      expression_mode = false;
      pending = Pending::kNone;
      continue;
    }

    if (!quoted) {
      bool is_switch = true;
      if (u == "/V") {
        settings.invert = true;
      } else if (u == "/-V") {
        settings.invert = false;
      } else if (u == "/I") {
        settings.ignore_case = true;
      } else if (u == "/-I") {
        settings.ignore_case = false;
      } else if (u == "/C") {
        settings.columns_as_given = true;
      } else if (u == "/-C") {
        settings.columns_as_given = false;
      } else if (u == "/DEBUG") {
        settings.debug = true;
      } else if (u == "/IN") {
        expression_mode = true;
        continue;
      } else {
        is_switch = false;
      }
      if (is_switch) {
        expression_mode = false;
        continue;
      }
    }

    if (settings.input_name.empty()) {
      settings.input_name = u;
      settings.input_path = word;
      expression_mode = false;
    } else if (settings.output_name.empty()) {
      settings.output_name = u;
      settings.output_path = word;
      expression_mode = false;
    } else if (!expression_mode) {
      return {InterpretResult::kError, "Unexpected parameter \"" + word + "\""};
    } else {
      std::string message;
      if (!settings.expression.take_word(word, u, quoted, &message))
        return {InterpretResult::kSearchError, message};
    }
  }
  return {};
}

void run_setup(const std::string& option_words, const std::vector<std::string>& args,
               Settings& settings, Console& console, Keyboard& keyboard, OpenFiles& files) {
  std::string raw = raw_command_tail(args);
  ArgumentList list = tokenize(argument_text(option_words, raw, normalised_command_tail(raw)));

  InterpretResult result = interpret(list, settings, console);
  switch (result.kind) {
    case InterpretResult::kDone:
      break;
    case InterpretResult::kHelp:
      show_help(console, keyboard, kExitNormal);
    case InterpretResult::kError:
      console.line(result.message);
      show_help(console, keyboard, kExitRefused);
    case InterpretResult::kSearchError:
      console.clear_screen();
      console.line(result.message);
      show_help(console, keyboard, kExitRefused);
  }

  std::string listing, message;
  bool finished = settings.expression.finish(settings.debug, settings.ignore_case, &listing, &message);
  console.text(listing);
  if (!finished) {
    console.clear_screen();
    console.line(message);
    show_help(console, keyboard, kExitRefused);
  }

  set_up_files(settings, console, keyboard, files);

  if (!check_ranges(settings, console, &message)) {
    console.line(message);
    show_help(console, keyboard, kExitRefused);
  }
  files.output.commit();
}

}  // namespace siftone
