#include "patchopt/option_words.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace patchopt {

namespace {

constexpr std::array<std::string_view, 28> kPlainSwitches = {
    "/Q",      "/OVERWRITE", "/-OVERWRITE", "/OVERASK", "/APPEND", "/UNIQUE",   "/V",
    "/-V",     "/I",         "/-I",         "/C",       "/-C",     "/LF",       "/-LF",
    "/SILENT", "/-SILENT",   "/NUL",        "/-NUL",    "/COUNT",  "/-COUNT",   "/ALL",
    "/-ALL",   "/FOLD",      "/-FOLD",      "/TRIM",    "/-TRIM",  "/UNSORTED", "/-UNSORTED"};

// The long forms SIFTONE knows ("--name", any case) and the DOS form each
// is written as (shorter, and what the rules below check). A value after
// "=" goes with the DOS form (--group=3 is /GROUP=3).
struct LongForm {
  // In capitals, without the "--" and without any "=value".
  std::string_view name;
  // Some of these, such as /HELP, /IN and /COL, are listed only so that the long form meets the
  // same refusal, with its own reason, as the DOS form.
  std::string_view dos;
};
constexpr std::array<LongForm, 48> kLongForms = {{
    {"UNSORTED", "/UNSORTED"},
    {"NO-UNSORTED", "/-UNSORTED"},
    {"CSV", "/SEP=CSV"},
    {"ZERO", "/NUL"},
    {"ZERO-TERMINATED", "/NUL"},
    {"TRIM-BLANKS", "/TRIM"},
    {"NO-TRIM-BLANKS", "/-TRIM"},
    {"NO-PROGRESS", "/Q"},
    {"FIRST", "/UNIQUE"},
    {"REPEATED", "/MIN=2"},
    {"ALL-REPEATED", "/ALL /MIN=2"},
    {"OUTPUT", "/OUTPUT"},
    {"NO-ZERO", "/-NUL"},
    {"COUNT", "/COUNT"},
    {"NO-COUNT", "/-COUNT"},
    {"MIN", "/MIN"},
    {"MAX", "/MAX"},
    {"ALL", "/ALL"},
    {"NO-ALL", "/-ALL"},
    {"IGNORE-KEY-CASE", "/FOLD"},
    {"NO-IGNORE-KEY-CASE", "/-FOLD"},
    {"FIELDS", "/FIELDS"},
    {"SEPARATOR", "/SEP"},
    {"HEADER", "/HEADER"},
    {"QUIET", "/SILENT"},
    {"SILENT", "/SILENT"},
    {"NO-SILENT", "/-SILENT"},
    {"OVERWRITE", "/OVERWRITE"},
    {"NO-OVERWRITE", "/-OVERWRITE"},
    {"ASK", "/OVERASK"},
    {"APPEND", "/APPEND"},
    {"UNIQUE", "/MAX=1"},
    {"DUPLICATES", "/DUP"},
    {"GROUP", "/GROUP"},
    {"LF", "/LF"},
    {"NO-LF", "/-LF"},
    {"INVERT", "/V"},
    {"NO-INVERT", "/-V"},
    {"IGNORE-CASE", "/I"},
    {"NO-IGNORE-CASE", "/-I"},
    {"COLUMNS-AS-GIVEN", "/C"},
    {"NO-COLUMNS-AS-GIVEN", "/-C"},
    {"DEBUG", "/DEBUG"},
    {"IN", "/IN"},
    {"COLUMNS", "/COL"},
    {"LINES", "/LINES"},
    {"HELP", "/HELP"},
    {"VERSION", "/-VERSION"},
}};

// Also the upper limit for /MIN, /MAX and /HEADER. It is 64 bits wide so that a value still within
// the limit can take one more digit before it is compared.
constexpr std::int64_t kLargestGroup = 2147483647;

// substr stops at the end of a shorter text, which then compares unequal instead of reading past
// it.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// SIFTONE upper-cases a to z and nothing else.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The word stays empty here and the reason stays empty in accepted(), so a verdict carries one or
// the other.
WordCheck refused(std::string reason) {
  WordCheck check;
  check.reason = std::move(reason);
  return check;
}

WordCheck accepted(std::string word) {
  WordCheck check;
  check.accepted = true;
  check.word = std::move(word);
  return check;
}

// The digits after "/GROUP=", as a whole number from 1 up; anything else,
// including a fraction, is refused so that the block never holds a number
// SIFTONE would read differently from what the user typed.
WordCheck check_group(const std::string& word) {
  // "/GROUP=" is seven characters, so eight is the least with a digit. The size is tested first to
  // keep word[6] in range; "/GROUPS=3" fails because word[6] is "S".
  if (word.size() <= 7 || word[6] != '=')
    return refused("/GROUP=n needs a whole number n from 1 to 2147483647");
  const std::string_view digits = std::string_view(word).substr(7);
  const bool well_formed =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!well_formed) return refused("/GROUP=n needs a whole number n from 1 to 2147483647");
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Stopping at the first value over the limit keeps a long run of digits from overflowing; the
    // value stays too large and the test below refuses it.
    if (value > kLargestGroup) break;
  }
  if (value < 1 || value > kLargestGroup)
    return refused("/GROUP=n needs a whole number n from 1 to 2147483647");
  // Written from the number, not the text: "/GROUP=007" is stored as "/GROUP=7", which also saves
  // room in the block.
  return accepted("/GROUP=" + std::to_string(value));
}

// /MIN=k, /MAX=k (least 1) and /HEADER=n (least 0): the digits after the
// "=", as a whole number up to 2147483647, written back without leading
// zeros.
WordCheck check_number(const std::string& word, std::string_view name, std::int64_t least) {
  const std::string form = std::string(name) + (least == 0 ? "n" : "k");
  const std::string reason =
      form + " needs a whole number from " + std::to_string(least) + " to 2147483647";
  // The name includes its "=", so "/MIN:2" and "/MINIMUM=2" fail the comparison and a bare "/MIN="
  // fails the size test.
  if (word.size() <= name.size() || word.substr(0, name.size()) != name) return refused(reason);
  const std::string_view digits = std::string_view(word).substr(name.size());
  // A sign or a decimal point is not a digit, so "-1" and "1.5" end here.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return refused(reason);
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > kLargestGroup) return refused(reason);
  }
  if (value < least) return refused(reason);
  return accepted(std::string(name) + std::to_string(value));
}

// /SEP=c: TAB, BLANK, CSV (alone or before the character) or one visible character other than a
// letter, a digit, a quote or a parenthesis (upper-casing changes none of them).
WordCheck check_separator(const std::string& word) {
  const std::string value = word.substr(5);
  const bool word_value = value == "TAB" || value == "BLANK" || value == "CSV";
  // CSV and a separator: /SEP=CSV;
  const size_t at = value.size() == 4 && value.starts_with("CSV") ? 3 : 0;
  const char c = value.size() == at + 1 ? value[at] : '\0';
  const bool one_char = value.size() == at + 1 && c > ' ' && c < 0x7F &&
                        !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) && c != '"' &&
                        c != '\'' && c != '(' && c != ')';
  if (!(word_value || one_char))
    return refused("/SEP=c needs TAB, BLANK, CSV or one character such as , ; | :");
  return accepted("/SEP=" + value);
}

// The tokenizer splits a trailing ")" off a word, and only blanks separate
// words, so the rest of a /DUP word must be visible characters that cannot
// turn into a second word.
WordCheck check_dup(const std::string& word) {
  // The cast matters where char is signed: a byte above 127 must compare as large, not negative.
  const bool visible = std::all_of(word.begin(), word.end(), [](char c) {
    return static_cast<unsigned char>(c) > 32 && static_cast<unsigned char>(c) < 127;
  });
  if (!visible || word.back() == ')')
    return refused("a /DUP... word may hold only visible characters and may not end in \")\"");
  return accepted(word);
}

}  // namespace

WordCheck check_word(std::string_view typed, bool last) {
  if (typed.empty()) return refused("an empty word is not a switch");
  if (typed.find(' ') != std::string_view::npos)
    return refused("a word cannot hold a blank; give each switch as an argument of its own");

  std::string word = upper(typed);
  // A word that begins with "--" is a long option: its DOS form is checked
  // and stored. The rest of the rules see "--version" as the dashed
  // "/-VERSION" they refuse.
  bool dashed = false;
  if (word.size() > 2 && word.substr(0, 2) == "--") {
    const size_t equals = word.find('=');
    const std::string name = word.substr(2, equals == std::string::npos ? equals : equals - 2);
    const auto form = std::find_if(kLongForms.begin(), kLongForms.end(),
                                   [&](const LongForm& f) { return f.name == name; });
    if (form == kLongForms.end()) return refused("not a SIFTONE switch");
    const bool takes_value = form->name == "GROUP" || form->name == "MIN" || form->name == "MAX" ||
                             form->name == "SEPARATOR" || form->name == "HEADER";
    if (equals != std::string::npos && !takes_value)
      return refused("--" + name + " takes no value");
    const std::string rest = equals == std::string::npos ? std::string() : word.substr(equals);
    word = std::string(form->dos) + rest;
    dashed = form->name == "VERSION";
    // uniq's -D is two switches here.
    if (form->name == "ALL-REPEATED") return accepted(word);
    if (form->name == "OUTPUT")
      return refused("file names and search words belong on the command line");
  } else if (word[0] == '-') {
    dashed = true;
    word[0] = '/';
  }

  if (word.find_first_not_of('*') == std::string::npos) {
    if (last) return accepted(word);
    return refused("a word of asterisks only is filler and may stand only last");
  }
  if (word == "/?" || word == "/HELP" || word == "HELP" ||
      (dashed && (word == "/-HELP" || word == "/H")))
    return refused("a help word as a default would show the help on every run");
  if (dashed && word == "/-VERSION")
    return refused("--version as a default would make every run show the version and end");
  if (word == "/DEBUG")
    return refused("/DEBUG as a default would list the words of every run; type it when needed");
  if (word == "/IN") return refused("a search expression belongs on the command line");
  if (starts_with(word, "/COL") || starts_with(word, "/LINES"))
    return refused(
        "ranges belong on the command line: a default range would be added to the ranges "
        "typed, not replaced by them");
  if (word == "/FIELDS")
    return refused(
        "ranges belong on the command line: a default range would be added to the ranges "
        "typed, not replaced by them");
  if (starts_with(word, "/GROUP")) return check_group(word);
  if (starts_with(word, "/MIN")) return check_number(word, "/MIN=", 1);
  if (starts_with(word, "/MAX")) return check_number(word, "/MAX=", 1);
  if (starts_with(word, "/HEADER")) return check_number(word, "/HEADER=", 0);
  if (starts_with(word, "/SEP")) {
    if (word.size() < 5 || word[4] != '=')
      return refused("/SEP=c needs TAB, BLANK, CSV or one character such as , ; | :");
    return check_separator(word);
  }
  if (starts_with(word, "/DUP")) return check_dup(word);
  if (std::find(kPlainSwitches.begin(), kPlainSwitches.end(), word) != kPlainSwitches.end())
    return accepted(word);
  if (word[0] == '/') return refused("not a SIFTONE switch");
  return refused("file names and search words belong on the command line");
}

bool lay_out_words(const std::vector<std::string>& words, std::string& text, std::string& error) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  // text is assigned only at the very end, so a failed call leaves it as it was.
  if (joined.size() > kWordsSize) {
    error = "the words \"" + joined + "\" take " + std::to_string(joined.size()) +
            " characters; the options block holds " + std::to_string(kWordsSize);
    return false;
  }
  // The length is at most 20 by now, so this can only pad, never cut. An empty list gives 20
  // blanks.
  joined.resize(kWordsSize, ' ');
  text = std::move(joined);
  return true;
}

std::vector<std::size_t> find_blocks(std::string_view data) {
  std::vector<std::size_t> offsets;
  // Without this the subtraction in the loop would wrap round for short data and let the bound
  // pass.
  if (data.size() < kBlockSize) return offsets;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = data.find(kOpenMarker, from);
    if (at == std::string_view::npos || at > data.size() - kBlockSize) break;
    if (data.substr(at + kOpenMarker.size() + kWordsSize, kCloseMarker.size()) == kCloseMarker)
      offsets.push_back(at);
    // Moving on by one byte, not by a block, finds overlapping windows: five ">", 19 blanks and
    // five "<" give offsets 0 and 1.
    from = at + 1;
  }
  return offsets;
}

std::string shown_words(std::string_view words) {
  while (!words.empty() && words.back() == ' ') words.remove_suffix(1);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : words) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a backslash in the result always begins an escape and the
    // text cannot be misread.
    if (byte >= 32 && byte < 127 && byte != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace patchopt
