/*
 * Turns the option words and the command line into filled settings and runs the rest of set-up on
 * them. The words are walked slot by slot: a switch acts through its table row, and any other word
 * becomes a pending range, the input name, the output name or part of the expression, tried in
 * that order. A first look makes this walk with scratch settings and a silent console; the full
 * set-up makes it with the real ones, then closes the expression, sets up the files, checks the
 * ranges and commits the output. Each builds its own list, because the walk rewrites words in
 * place.
 */
#include "setup/options.h"

#include <algorithm>
#include <optional>

#include "platform/console.h"
#include "base/helpers.h"
#include "platform/streams.h"
#include "setup/file_setup.h"
#include "setup/ranges.h"
#include "setup/switches.h"
#include "setup/texts.h"

namespace siftone {

InterpretResult interpret(ArgumentList& list, Settings& settings, Console& console) {
  SwitchWalk walk;
  for (size_t slot = 0; slot < kSlots; ++slot) {
    std::string& word = list.words[slot];
    const bool quoted = list.quoted[slot];
    // "-" alone names a standard stream; a quoted word is plain text.
    const bool dashed = !quoted && word.size() > 1 && word[0] == '-';
    // Only the slot being visited is rewritten, so a count still waiting in the next slot keeps
    // its minus sign: in "/COL 5 -3" the count is read as -3.
    if (dashed) word[0] = '/';
    if (settings.debug && !word.empty())
      console.show_line(texts::parm_line(static_cast<int>(slot) + 1, word));
    // The upper-case copy serves matching and the names; the paths keep the case of the typed
    // word.
    const std::string u = upper(word);
    if (u.empty()) continue;

    // A quoted word is never a switch. While a range word is pending, only
    // the switches that end or keep the wait act; the others are taken as
    // the range word.
    const SwitchRow* row = quoted ? nullptr : find_switch(u, dashed);
    if (row != nullptr && (walk.pending == Pending::kNone || row->range_word != RangeWord::kIsIt)) {
      // The mode and the wait are reset before the action runs, so whatever the action puts in the
      // walk stands. Expression words have to follow one another, since a switch, a range or a
      // file name between them ends the mode.
      walk.expression_mode = false;
      if (row->range_word == RangeWord::kEndsIt) walk.pending = Pending::kNone;
      // A result from the action ends the walk at once, and the later slots stay unread.
      if (std::optional<InterpretResult> stop = row->action(SwitchUse{word, u}, settings, walk))
        return *stop;
      continue;
    }

    if (walk.pending != Pending::kNone) {
      size_t used = 1;
      Message message;
      RangeKind kind = walk.pending == Pending::kColumn ? RangeKind::kColumn : RangeKind::kLine;
      if (!read_range_word(list, slot, kind, settings, &used, &message))
        return {InterpretResult::kError, message};
      // The loop adds one itself. With "5" in slot 4 and "3" in slot 5, used is 2, slot becomes 5
      // and the walk goes on at slot 6.
      slot += used - 1;
      walk.expression_mode = false;
      walk.pending = Pending::kNone;
      continue;
    }

    // An empty name means "not given yet". This works because empty words were skipped above, so u
    // always fills it.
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

namespace {

ArgumentList argument_list(const std::string& option_words, const std::vector<std::string>& args) {
  std::string raw = raw_command_tail(args);
  return tokenize(argument_text(option_words, raw, normalised_command_tail(raw)));
}

// The first look shows nothing.
class NoSink final : public ConsoleSink {
 public:
  // Claims success, so that dropped text is not taken for a failed write.
  bool write(std::string_view) override { return true; }
  bool is_terminal() const override { return false; }
};

}  // namespace

FirstLook look_at_command_line(const std::string& option_words,
                               const std::vector<std::string>& args) {
  ArgumentList list = argument_list(option_words, args);
  Settings scratch;
  NoSink nothing;
  Console console(nothing, false);
  FirstLook look;
  // Any other result is dropped; run_setup walks the same words again and reports it.
  look.version = interpret(list, scratch, console).kind == InterpretResult::kVersion;
  look.input_is_stdin = names_standard_stream(scratch.input_path, kStandardInput);
  look.output_is_stdout = names_standard_stream(scratch.output_path, kStandardOutput);
  return look;
}

SetupOutcome run_setup(const std::string& option_words, const std::vector<std::string>& args,
                       Settings& settings, Console& console, Keyboard& keyboard, OpenFiles& files) {
  ArgumentList list = argument_list(option_words, args);

  InterpretResult result = interpret(list, settings, console);
  switch (result.kind) {
    case InterpretResult::kDone: break;
    case InterpretResult::kHelp: return SetupOutcome::of(SetupOutcome::kHelpAsked);
    case InterpretResult::kError: return SetupOutcome::error(result.message);
    case InterpretResult::kSearchError: return SetupOutcome::error(result.message, true);
    // The driver answers --version before it sets up the console; should
    // it come here, the help stands in for it.
    case InterpretResult::kVersion: return SetupOutcome::of(SetupOutcome::kHelpAsked);
  }

  Message listing, message;
  bool finished =
      settings.expression.finish(settings.debug, settings.ignore_case, &listing, &message);
  // Shown before the result is tested, so the listing appears even when the expression is refused.
  console.show(listing);
  if (!finished) return SetupOutcome::error(message, true);

  try {
    SetupOutcome files_outcome = set_up_files(settings, console, keyboard, files);
    if (files_outcome.kind != SetupOutcome::kReady) return files_outcome;
    // Checked before the commit, so a refused range leaves the output uncommitted.
    if (!check_ranges(settings, console, &message)) return SetupOutcome::error(message);
    files.output.commit();
  } catch (const FatalError& error) {
    SetupOutcome outcome = SetupOutcome::of(SetupOutcome::kFatal);
    outcome.fatal = error;
    return outcome;
  }
  return SetupOutcome::of(SetupOutcome::kReady);
}

}  // namespace siftone
