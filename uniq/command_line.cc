// Reading GNU uniq's command line by the GNU option rules.
#include "uniq/command_line.h"

#include <array>
#include <cstdlib>
#include <optional>

#include "uniq/quoting.h"
#include "uniq/texts.h"

namespace siftone::uniq {

namespace {

// How long_option() treats an argument: kNothing refuses `=value`, kValue takes the text after `=`
// or else the next word, and kOptionalValue takes only the text after `=`, so in `--group both`
// the word `both` is a file name.
enum class Takes { kNothing, kValue, kOptionalValue };
enum class Id {
  kCount,
  kRepeated,
  kAllRepeated,
  kGroup,
  kIgnoreCase,
  kUnique,
  kSkipFields,
  kSkipChars,
  kCheckChars,
  kZero,
  kHelp,
  kVersion
};

struct LongOption {
  std::string_view name;
  Takes takes;
  Id id;
};

// In this order the possibilities of an ambiguous abbreviation are listed.
constexpr std::array<LongOption, 12> kLongOptions{{
    {"count", Takes::kNothing, Id::kCount},
    {"repeated", Takes::kNothing, Id::kRepeated},
    {"all-repeated", Takes::kOptionalValue, Id::kAllRepeated},
    {"group", Takes::kOptionalValue, Id::kGroup},
    {"ignore-case", Takes::kNothing, Id::kIgnoreCase},
    {"unique", Takes::kNothing, Id::kUnique},
    {"skip-fields", Takes::kValue, Id::kSkipFields},
    {"skip-chars", Takes::kValue, Id::kSkipChars},
    {"check-chars", Takes::kValue, Id::kCheckChars},
    {"zero-terminated", Takes::kNothing, Id::kZero},
    {"help", Takes::kNothing, Id::kHelp},
    {"version", Takes::kNothing, Id::kVersion},
}};

// The short options and what they are as long ones; the digits are the
// obsolete -N.
struct ShortOption {
  char letter;
  Id id;
};
constexpr std::array<ShortOption, 9> kShortOptions{{
    {'c', Id::kCount},
    {'d', Id::kRepeated},
    {'D', Id::kAllRepeated},
    {'f', Id::kSkipFields},
    {'i', Id::kIgnoreCase},
    {'s', Id::kSkipChars},
    {'u', Id::kUnique},
    {'w', Id::kCheckChars},
    {'z', Id::kZero},
}};

// Asked for short options only. kAllRepeated is left out although its long form may carry a value:
// letters after D in a bundle are options of their own, so `-Du` is -D and -u.
bool takes_value(Id id) {
  return id == Id::kSkipFields || id == Id::kSkipChars || id == Id::kCheckChars;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// n * 10 + digit, held at the largest count past it.
uint64_t add_digit(uint64_t n, int digit, bool* overflow) {
  // Tested before multiplying, since unsigned arithmetic wraps silently. For digit 5 the limit is
  // 1844674407370955161, which gives exactly UINT64_MAX; for digit 6 it is one less, so the same n
  // overflows. A count already at UINT64_MAX stays there whatever digit follows.
  if (n > (UINT64_MAX - static_cast<uint64_t>(digit)) / 10) {
    *overflow = true;
    return UINT64_MAX;
  }
  return n * 10 + static_cast<uint64_t>(digit);
}

// A count as the GNU tools read one: blanks before it, a `+`, digits and
// nothing after them; a count too large for any line is the largest.
std::optional<uint64_t> read_count(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  // Blanks alone or a lone `+` hold no digit and are no count. A minus sign is refused by the
  // digit test below.
  if (i == text.size()) return std::nullopt;
  uint64_t n = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    // Characters are still checked after the count has reached its largest value, so a stray
    // letter behind a huge number is refused.
    if (!is_digit(text[i])) return std::nullopt;
    n = add_digit(n, text[i] - '0', &overflow);
  }
  return n;
}

// +N: skip N characters, when N is digits alone and no larger than the
// largest count (else the word is a file name).
std::optional<uint64_t> obsolete_skip_chars(std::string_view word) {
  if (word.size() < 2 || word[0] != '+') return std::nullopt;
  uint64_t n = 0;
  bool overflow = false;
  for (size_t i = 1; i < word.size(); ++i) {
    if (!is_digit(word[i])) return std::nullopt;
    n = add_digit(n, word[i] - '0', &overflow);
  }
  // Unlike in read_count(), a number past the largest is not held there, and operand() takes the
  // word as a file name. The flag is needed because UINT64_MAX itself is a valid count.
  if (overflow) return std::nullopt;
  return n;
}

// The empty lines that --all-repeated puts between its groups, and those
// of --group.
enum class Delimit { kNone, kPrepend, kSeparate };
enum class GroupMethod { kSeparate, kPrepend, kAppend, kBoth };

// The value is a plain int so that choice() can search the table of either enumeration; method()
// casts it back. The order of a table is also the order in which a refusal lists the valid
// arguments.
struct Choice {
  std::string_view word;
  int value;
};
constexpr std::array<Choice, 4> kGroupMethods{{
    {"prepend", static_cast<int>(GroupMethod::kPrepend)},
    {"append", static_cast<int>(GroupMethod::kAppend)},
    {"separate", static_cast<int>(GroupMethod::kSeparate)},
    {"both", static_cast<int>(GroupMethod::kBoth)},
}};
constexpr std::array<Choice, 3> kDelimitMethods{{
    {"none", static_cast<int>(Delimit::kNone)},
    {"prepend", static_cast<int>(Delimit::kPrepend)},
    {"separate", static_cast<int>(Delimit::kSeparate)},
}};

// Which lines of each run GNU uniq's options write, as the engine's rules
// (group/uniq_run_writer.h has the table).
void set_run_rules(bool count, bool repeated, bool unique, bool all_repeated, Delimit delimit,
                   bool group, GroupMethod method, UniqCommand& command) {
  // Runs once, after the last word; what is not assigned here keeps its default. The --group
  // branch can return early because check_combinations() has already refused --group together with
  // -c, -d, -D or -u.
  RunRules& runs = command.runs;
  runs.count = count;
  if (group) {
    runs.group_size = RunRules::kWholeRun;
    // `append` has no separator kind of its own: it is kSeparate plus the separator at the end,
    // set below. `both` is kPrepend plus that same end.
    runs.separator = method == GroupMethod::kPrepend || method == GroupMethod::kBoth
                         ? RunRules::Separator::kPrepend
                         : RunRules::Separator::kSeparate;
    runs.separator_at_end = method == GroupMethod::kAppend || method == GroupMethod::kBoth;
    return;
  }
  if (all_repeated) {
    runs.min_run = 2;
    runs.separator = delimit == Delimit::kPrepend    ? RunRules::Separator::kPrepend
                     : delimit == Delimit::kSeparate ? RunRules::Separator::kSeparate
                                                     : RunRules::Separator::kNone;
    // With -D, -u does not set max_run: a limit of 1 beside min_run 2 would leave no run to write.
    if (unique) {
      runs.mode = SelectionMode::kDuplicates;
      command.line_before = true;
    } else {
      runs.group_size = RunRules::kWholeRun;
    }
    return;
  }
  // The two limits are independent: -d with -u asks for at least 2 and at most 1, which no run
  // meets.
  if (repeated) runs.min_run = 2;
  if (unique) runs.max_run = 1;
}

// Reads the words once, left to right. Plain settings go straight into result_.command, while
// options that depend on each other wait as flags for check_combinations(). The words are held by
// reference and values are views into them, so the vector must live through read().
class Reader {
 public:
  Reader(const std::vector<std::string>& words, const OptionRules& rules)
      : words_(words), rules_(rules) {}

  UniqParse read() {
    for (next_ = 0; next_ < words_.size() && !done();) {
      // next_ is already past the word when its handler runs, so an option that needs a value can
      // take words_[next_++] and the loop goes on behind it.
      const std::string& word = words_[next_++];
      // Decided before the word is classified, so that after a first operand even `--` goes to
      // operand().
      if (rules_.operands_end_options && operands_ > 0) options_ended_ = true;
      if (options_ended_ || word.size() < 2 || word[0] != '-') {
        operand(word);
      } else if (word == "--") {
        options_ended_ = true;
      } else if (word[1] == '-') {
        long_option(word);
      } else {
        short_options(word);
      }
    }
    // Skipped once the outcome is settled, so that it is not overwritten: `-c -D --help` gives
    // kHelp, not the complaint about -c with -D.
    if (!done()) check_combinations();
    return result_;
  }

 private:
  bool done() const { return result_.kind != UniqParse::kRun; }

  void refuse(std::string line, bool try_help = true) {
    result_.kind = UniqParse::kRefused;
    result_.message = std::string(kProgramName) + ": " + line + "\n";
    if (try_help) result_.message += texts::kTryHelp;
  }

  void operand(const std::string& word) {
    if (!options_ended_ && !rules_.plus_is_operand) {
      // Tried before the operands are counted, so +N uses up no file place and may even follow two
      // file names.
      if (const std::optional<uint64_t> chars = obsolete_skip_chars(word)) {
        command().key.skip.chars = *chars;
        return;
      }
    }
    if (operands_ == 2) return refuse(std::string(texts::kExtraOperand) + quoted(word));
    (operands_++ == 0 ? command().input : command().output) = word;
  }

  void long_option(const std::string& word) {
    const std::string_view body = std::string_view(word).substr(2);
    const size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const LongOption* found = nullptr;
    std::vector<const LongOption*> prefixed;
    for (const LongOption& option : kLongOptions) {
      if (option.name == name) {
        found = &option;
        break;
      }
      // The empty name in a word such as `--=x` begins every long option and so comes out as
      // ambiguous.
      if (option.name.substr(0, name.size()) == name) prefixed.push_back(&option);
    }
    if (!found && prefixed.size() == 1) found = prefixed[0];
    if (!found && prefixed.size() > 1) {
      std::string line = "option '" + word + "' is ambiguous; possibilities:";
      for (const LongOption* option : prefixed) line += " '--" + std::string(option->name) + "'";
      return refuse(line);
    }
    if (!found) return refuse("unrecognized option '" + word + "'");
    const std::string full = "--" + std::string(found->name);
    std::optional<std::string_view> value;
    // An empty value is still a value: `--group=` reaches choice() with an empty word, while
    // `--group` chooses the default.
    if (equals != std::string_view::npos) value = body.substr(equals + 1);
    switch (found->takes) {
      case Takes::kNothing:
        if (value) return refuse("option '" + full + "' doesn't allow an argument");
        break;
      case Takes::kValue:
        if (!value) {
          if (next_ == words_.size()) return refuse("option '" + full + "' requires an argument");
          // The next word is taken whatever it looks like: `--` or `-c` after --skip-fields
          // becomes its value, and read_count() refuses it.
          value = words_[next_++];
        }
        break;
      case Takes::kOptionalValue: break;
    }
    act(found->id, value, full);
  }

  void short_options(const std::string& word) {
    for (size_t i = 1; i < word.size() && !done(); ++i) {
      const char letter = word[i];
      if (is_digit(letter)) {
        obsolete_field_digit(letter - '0');
        continue;
      }
      const ShortOption* found = nullptr;
      for (const ShortOption& option : kShortOptions)
        if (option.letter == letter) found = &option;
      if (!found) return refuse(std::string(texts::kInvalidOption) + "'" + letter + "'");
      if (!takes_value(found->id)) {
        act(found->id, std::nullopt, {});
        continue;
      }
      // The rest of the word is the value and ends the bundle: `-cf2` is -c and -f 2, while `-f2c`
      // hands `2c` to read_count(), which refuses it.
      if (i + 1 < word.size()) return act(found->id, std::string_view(word).substr(i + 1), {});
      if (next_ == words_.size())
        return refuse(std::string(texts::kNeedsArgument) + "'" + letter + "'");
      return act(found->id, words_[next_++], {});
    }
  }

  // -N: digits of one count of fields, however they are spread over the
  // words, until -f gives the count anew.
  void obsolete_field_digit(int digit) {
    bool overflow = false;
    SkipRule& skip = command().key.skip;
    // Digits extend the count only while it came from earlier digits; otherwise the first one
    // replaces what is there. `-1 -2` gives 12, but `-1 -f3 -2` goes 1, 3, 2. A count too large is
    // held at UINT64_MAX.
    skip.fields = obsolete_fields_ ? add_digit(skip.fields, digit, &overflow) : uint64_t(digit);
    obsolete_fields_ = true;
  }

  // Matches as long option names do: the whole word, else the one choice it begins. `p` finds
  // prepend among the delimit methods; an empty value begins every choice and is ambiguous. On
  // failure the refusal is already recorded, so callers only have to stop.
  std::optional<int> choice(std::string_view value, const Choice* choices, size_t count,
                            const std::string& option) {
    const Choice* found = nullptr;
    int prefixed = 0;
    for (size_t i = 0; i < count; ++i) {
      if (choices[i].word == value) return choices[i].value;
      if (choices[i].word.substr(0, value.size()) == value) {
        found = &choices[i];
        ++prefixed;
      }
    }
    if (prefixed == 1) return found->value;
    std::string text = std::string(kProgramName) + ": " +
                       (prefixed > 1 ? "ambiguous argument " : "invalid argument ") +
                       quoted(value) + " for " + quoted(option) + "\n" +
                       std::string(texts::kValidArguments);
    for (size_t i = 0; i < count; ++i) text += "  - " + quoted(choices[i].word) + "\n";
    result_.kind = UniqParse::kRefused;
    result_.message = text + std::string(texts::kTryHelp);
    return std::nullopt;
  }

  // The method an optional value chooses (`none` without one) into *into;
  // false when the value is refused.
  template <class Method, size_t kCount>
  bool method(std::optional<std::string_view> value, const std::array<Choice, kCount>& choices,
              Method none, const std::string& long_name, Method* into) {
    // The default is written even when nothing is given, so a later -D undoes an earlier
    // --all-repeated=separate.
    if (!value) {
      *into = none;
      return true;
    }
    const std::optional<int> chosen = choice(*value, choices.data(), choices.size(), long_name);
    if (chosen) *into = static_cast<Method>(*chosen);
    return chosen.has_value();
  }

  // The three count options dereference `value` unchecked: both callers must fetch one, or refuse,
  // before the call. An option given again overwrites its earlier setting.
  void act(Id id, std::optional<std::string_view> value, const std::string& long_name) {
    UniqCommand& c = command();
    switch (id) {
      case Id::kCount: count_ = true; break;
      case Id::kRepeated: repeated_ = true; break;
      case Id::kUnique: unique_ = true; break;
      case Id::kAllRepeated:
        if (!method(value, kDelimitMethods, Delimit::kNone, long_name, &delimit_)) return;
        all_repeated_ = true;
        break;
      case Id::kGroup:
        if (!method(value, kGroupMethods, GroupMethod::kSeparate, long_name, &group_method_))
          return;
        group_ = true;
        break;
      case Id::kIgnoreCase: c.key.fold = true; break;
      case Id::kZero: c.zero_terminated = true; break;
      case Id::kSkipFields:
        if (!count_value(*value, &c.key.skip.fields, texts::kBadFields)) return;
        // Ends the count made of -N digits, so a later digit starts anew. -s and -w leave the flag
        // alone: `-1 -s1 -2` still makes 12.
        obsolete_fields_ = false;
        break;
      case Id::kSkipChars: count_value(*value, &c.key.skip.chars, texts::kBadSkipChars); break;
      case Id::kCheckChars: count_value(*value, &c.key.skip.check, texts::kBadCheckChars); break;
      case Id::kHelp: result_.kind = UniqParse::kHelp; break;
      case Id::kVersion: result_.kind = UniqParse::kVersion; break;
    }
  }

  bool count_value(std::string_view value, uint64_t* into, std::string_view meaning) {
    const std::optional<uint64_t> n = read_count(value);
    if (!n) {
      refuse(std::string(value) + std::string(meaning), false);
      return false;
    }
    *into = *n;
    return true;
  }

  void check_combinations() {
    // Checked at the end, so the order of the options does not matter, and before the next test,
    // so `-c -D --group` is reported as a clash with --group.
    if (group_ && (count_ || repeated_ || unique_ || all_repeated_))
      return refuse(std::string(texts::kGroupExclusive));
    if (count_ && all_repeated_) return refuse(std::string(texts::kCountWithAll));
    set_run_rules(count_, repeated_, unique_, all_repeated_, delimit_, group_, group_method_,
                  command());
  }

  UniqCommand& command() { return result_.command; }

  const std::vector<std::string>& words_;
  const OptionRules rules_;
  size_t next_ = 0;
  bool options_ended_ = false;
  int operands_ = 0;
  bool obsolete_fields_ = false;
  bool count_ = false, repeated_ = false, unique_ = false, all_repeated_ = false, group_ = false;
  Delimit delimit_ = Delimit::kNone;
  GroupMethod group_method_ = GroupMethod::kSeparate;
  UniqParse result_;
};

}  // namespace

OptionRules OptionRules::from(const char* posixly_correct, const char* posix2_version) {
  OptionRules rules;
  rules.operands_end_options = posixly_correct != nullptr;
  // The versions of 2001 to 2008 have no +N; a version that is not a number
  // whole is no version: the default, which takes it.
  if (posix2_version != nullptr && *posix2_version != '\0') {
    char* end = nullptr;
    const long version = std::strtol(posix2_version, &end, 10);
    // *end shows whether the whole text was a number: 200112x stops at the x. strtol passes over
    // leading blanks and clamps a number too large to LONG_MAX, which lies past the range.
    rules.plus_is_operand = *end == '\0' && version >= 200112 && version < 200809;
  }
  return rules;
}

UniqParse parse_uniq_command_line(const std::vector<std::string>& words, const OptionRules& rules) {
  return Reader(words, rules).read();
}

}  // namespace siftone::uniq
