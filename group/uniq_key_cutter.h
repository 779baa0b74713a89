// uniq's key of a line: the part compared after the fields and characters
// skipped, at most so many characters of it, with ASCII letters folded or
// not, exactly as GNU uniq compares under the C locale.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/bytes.h"
#include "group/uniq_rules.h"

namespace siftone {

// The blanks between fields: a space, a tab, and the line feed (which only
// a NUL-ended record holds).
inline bool is_uniq_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

class UniqKeyCutter {
 public:
  explicit UniqKeyCutter(const UniqKey& rule) : rule_(rule), whole_(rule.takes_whole_line()) {}

  bool whole_line() const { return whole_; }
  bool folds() const { return rule_.fold; }

  // The compared part of `line`, a view into it: each skipped field is the
  // blanks before it and its non-blanks (the blanks before the next field
  // stay in the compared part); the skipped characters come after the
  // fields; a line shorter than what is skipped has an empty key.
  std::string_view cut(std::string_view line) const {
    if (whole_) return line;
    size_t at = 0;
    const size_t size = line.size();
    for (uint64_t field = 0; field < rule_.skip_fields && at < size; ++field) {
      while (at < size && is_uniq_blank(line[at])) ++at;
      while (at < size && !is_uniq_blank(line[at])) ++at;
    }
    at += static_cast<size_t>(std::min<uint64_t>(rule_.skip_chars, size - at));
    const size_t length = static_cast<size_t>(std::min<uint64_t>(rule_.check_chars, size - at));
    return line.substr(at, length);
  }

  // Two keys are the same line for uniq: the same bytes, or under -i the
  // same once a-z are taken as A-Z.
  bool same(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    if (same_bytes(a.data(), b.data(), a.size())) return true;
    return rule_.fold && same_folded(a, b);
  }

  // The same, for keys with kPadded bytes readable past their ends (the
  // lines of a unit, the held copy of a line): 16 bytes at a time, inline.
  bool same_padded_keys(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    return same_bytes_padded(a.data(), b.data(), a.size()) || (rule_.fold && same_folded(a, b));
  }

 private:
  static bool same_folded(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size(); ++i)
      if (upper(a[i]) != upper(b[i])) return false;
    return true;
  }
  static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

  UniqKey rule_;
  bool whole_;
};

}  // namespace siftone
