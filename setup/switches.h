// The table of switches: one row per switch word or prefix, walked in
// order by the option interpreter. Adding a switch is adding a row.
#pragma once

#include <optional>
#include <string_view>

#include "base/message.h"
#include "setup/command_line.h"
#include "setup/ranges.h"

namespace siftone {

// The interpreter's answer for the whole argument list.
struct InterpretResult {
  enum Kind {
    kDone,                  // every slot examined
    kHelp,                  // a help word: the help screens, nothing else
    kError,                 // the message, then the help screens
    kErrorOnClearedScreen,  // the screen cleared, the message, then the help screens
    kVersion,               // --version: the version line, nothing else
    kLinuxHelp,             // --help, -h: the Linux help text, nothing else
  } kind = kDone;
  Message message;
  Message line = {};  // kError, kErrorOnClearedScreen: the line on standard error after "siftone: "
};

// What the walk through the words carries from one word to the next.
struct SwitchWalk {
  bool expression_mode = false;  // plain words after /IN are search words
  // The search was begun by the long form --in: its words are the search's
  // even while a file name is missing (after /IN the names come first).
  bool long_expression = false;
  bool switches_ended = false;  // after "--" no word is a switch
  // The kind of range word that a /COL... or /LINES... switch waits for.
  std::optional<RangeKind> pending;
  // The slot of the value of a long option written "--name=value": the
  // option's own value, never a switch (so --in=-q searches for -q).
  size_t value_slot = static_cast<size_t>(-1);
};

// How a switch meets a range word that is still pending.
enum class RangeWord {
  kEndsIt,   // acts, and the range word is no longer waited for
  kKeepsIt,  // acts, and the range word is still waited for
  kIsIt,     // does not act: while a range word is pending, this word is it
};

// kDashed: the whole word, and it was typed with a leading "-" (the row's
// "/H" is -h, never /h). kValue: the whole word, or the word followed by a
// character other than a letter or a digit and the value ("/MIN=2").
enum class Match { kExact, kPrefix, kAllAsterisks, kDashed, kValue };

// The word as it stands in its slot (a leading "-" already made "/") and
// upper-cased. `value`, for a row that takes its value in the word: the
// text from the row's `value_at` of the DOS form on, or what follows "=" or
// the next word in the long form (empty when there is none).
struct SwitchUse {
  std::string_view word;
  std::string_view upper;
  std::string_view value;
  // The word was typed with "-" in place of its leading "/" ("-c"), or as
  // a long option ("--ignore-case").
  bool dashed = false;
  bool long_form = false;
};

// A switch's action. Before it runs, the walk has left expression mode and,
// for kEndsIt rows, dropped the pending range word. Returns a result only
// when the interpretation stops here (help, or a refusal).
using SwitchAction = std::optional<InterpretResult> (*)(SwitchUse use, CommandLine& command_line,
                                                        SwitchWalk& walk);

// What the long form of a switch takes after its name.
enum class LongValue {
  kNone,         // nothing: "--lf"; "--lf=x" is refused
  kInWord,       // a value, "--group=3" or "--group 3": the action's SwitchUse::value
  kNextWords,    // the words that follow, as after the DOS form: "--columns 1-5",
                 // "--in a OR b"; "--columns=1-5" gives 1-5 as the next word
  kAfterEquals,  // a value only after "=" ("--all-repeated=none"), else none
};

struct SwitchRow {
  std::string_view word;  // upper case; for kPrefix the prefix; empty: long form only
  Match match;
  RangeWord range_word;
  SwitchAction action;
  // The long form: the upper-case name after "--", matched whole in any
  // case; empty for none.
  std::string_view long_name = {};
  LongValue long_value = LongValue::kNone;
  // kInWord: where the value starts in the DOS form ("/GROUP=3": 7).
  size_t value_at = 0;
};

// The first row that matches the upper-cased word, or nullptr: a plain
// word (a file name, a range word or a search word). `dashed`: the word was
// typed with "-" in place of its leading "/".
const SwitchRow* find_switch(std::string_view upper, bool dashed = false);

// The row whose long name is the upper-cased name (the text after "--" and
// before any "="), or nullptr: an unknown long option.
const SwitchRow* find_long_switch(std::string_view upper_name);

}  // namespace siftone
