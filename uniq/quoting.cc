// The two quotings of the uniq front door's messages.
#include "uniq/quoting.h"

namespace siftone::uniq {

namespace {

bool printable_ascii(unsigned char c) { return c >= 0x20 && c < 0x7f; }

// The escape of a control byte or one that is no ASCII: \n, or \ooo.
void append_escape(std::string& out, unsigned char c) {
  static constexpr std::string_view kNamed = "a\ab\bf\fn\nr\rt\tv\v";
  for (size_t i = 0; i < kNamed.size(); i += 2) {
    if (static_cast<unsigned char>(kNamed[i + 1]) == c) {
      out += '\\';
      out += kNamed[i];
      return;
    }
  }
  out += '\\';
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

// Bytes the shell reads as its own anywhere in a word, and those it reads
// so only at the word's start.
constexpr std::string_view kShellSpecial = " !\"$&'()*;<=>?[\\^`|:";
constexpr std::string_view kShellSpecialFirst = "#~";
// Bytes that keep their meaning inside double quotes.
constexpr std::string_view kSpecialInDoubleQuotes = "\"$`\\!";

}  // namespace

std::string quoted(std::string_view word) {
  std::string out = "'";
  for (const char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\'' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (printable_ascii(c)) {
      out += ch;
    } else {
      append_escape(out, c);
    }
  }
  return out + "'";
}

std::string shell_quoted(std::string_view word) {
  bool needs = word.empty();
  bool has_quote = false, has_control = false, special_in_double = false;
  for (size_t i = 0; i < word.size(); ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (!printable_ascii(c)) {
      has_control = needs = true;
    } else if (kShellSpecial.find(word[i]) != std::string_view::npos ||
               (i == 0 && kShellSpecialFirst.find(word[i]) != std::string_view::npos)) {
      needs = true;
    }
    has_quote |= c == '\'';
    special_in_double |= kSpecialInDoubleQuotes.find(word[i]) != std::string_view::npos;
  }
  if (!needs) return std::string(word);
  if (has_quote && !has_control && !special_in_double) {
    std::string out(1, '"');
    out.append(word);
    out += '"';
    return out;
  }
  std::string out = "'";
  bool in_quotes = true, in_escapes = false;
  for (const char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    if (!printable_ascii(c)) {
      if (in_quotes) out += '\'';
      in_quotes = false;
      if (!in_escapes) out += "$'";
      in_escapes = true;
      append_escape(out, c);
      continue;
    }
    if (in_escapes) out += '\'';
    in_escapes = false;
    if (c == '\'') {
      out += in_quotes ? "'\\''" : "\\'";
      continue;
    }
    if (!in_quotes) out += '\'';
    in_quotes = true;
    out += ch;
  }
  if (in_quotes || in_escapes) out += '\'';
  return out;
}

}  // namespace siftone::uniq
