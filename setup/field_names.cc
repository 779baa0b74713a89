/*
 * Turns field names into field numbers. A header line, which read_header_line can take from the
 * input's descriptor, is split into names according to the separator; name_fields then looks each
 * word up in that list and writes the numbers into the plan's key ranges. Fields count from 1, so
 * 0 is free to mean not found. The plan's separator must be settled first, because the split
 * depends on it.
 */
#include "setup/field_names.h"

#include "group/csv_fields.h"
#include "platform/range_source.h"
#include "setup/texts.h"

namespace siftone {

namespace {

// The header's names, joined for a message.
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text;
}

// Most bytes looked at for the header line.
constexpr size_t kMostHeader = 1 << 20;

}  // namespace

std::vector<std::string> header_names(std::string_view header, const FieldSeparator& separator) {
  std::vector<std::string> names;
  if (separator.csv) {
    std::vector<char> key;
    bool unclosed = false;
    const size_t size =
        append_csv_fields(header, 1, kLastField, separator.byte, false, key, 0, &unclosed);
    // The values stand apart by two NUL bytes; a NUL in one is NUL, 0x01.
    std::string name;
    // Undoes the key's encoding: the bytes a 00 00 00 00 b give "a", "" and "b", while a 00 01 b
    // is one name with a NUL inside. Each pair is taken whole, hence the extra step of i.
    for (size_t i = 0; i < size; ++i) {
      if (key[i] == '\0' && i + 1 < size && key[i + 1] == '\0') {
        names.push_back(name);
        name.clear();
        ++i;
      } else if (key[i] == '\0' && i + 1 < size && key[i + 1] == '\1') {
        name += '\0';
        ++i;
      } else {
        name += key[i];
      }
    }
    // No pair follows the last value, so it is added here; an empty key still gives one empty
    // name.
    names.push_back(name);
    return names;
  }
  if (separator.blanks) {
    size_t at = 0;
    for (;;) {
      while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) ++at;
      if (at == header.size()) break;
      const size_t begin = at;
      while (at < header.size() && header[at] != ' ' && header[at] != '\t') ++at;
      names.emplace_back(header.substr(begin, at - begin));
    }
    return names;
  }
  // Each separator byte ends a name, so two in a row give an empty one, and an empty header gives
  // one empty name.
  for (size_t begin = 0;;) {
    const size_t end = header.find(separator.byte, begin);
    names.emplace_back(header.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return names;
}

std::optional<Refusal> name_fields(RunPlan& plan, std::string_view header) {
  const std::vector<std::string> names = header_names(header, plan.key.separator);
  // The field of a name: 0 when the header does not hold it, -1 when twice.
  auto field_of = [&](std::string_view name) -> int64_t {
    int64_t found = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] != name) continue;
      if (found != 0) return -1;
      found = static_cast<int64_t>(i) + 1;
    }
    return found;
  };
  auto refused = [&](const std::string& word, bool twice) {
    const std::string list = listed(names);
    return Refusal{
        Refusal::kRange,
        twice ? texts::field_name_twice(word, list) : texts::field_name_unknown(word, list),
        twice ? texts::field_name_twice_line(word, list)
              : texts::field_name_unknown_line(word, list)};
  };
  for (const RunPlan::FieldName& named : plan.field_names) {
    const int64_t field = field_of(named.word);
    if (field > 0) {
      plan.key.ranges[named.range] = {field, field};
      continue;
    }
    if (field < 0) return refused(named.word, true);
    // A range of names: both sides of a "-" name fields.
    bool done = false;
    // For a-b-c with the header names a and b-c, the first dash already gives fields 1 and 2; with
    // a-b and c it gives no pair and the second dash does.
    for (size_t dash = named.word.find('-'); dash != std::string::npos && !done;
         dash = named.word.find('-', dash + 1)) {
      const int64_t first = field_of(std::string_view(named.word).substr(0, dash));
      const int64_t last = field_of(std::string_view(named.word).substr(dash + 1));
      // A side held twice refuses at once, even if the other side is no name or a later dash would
      // match.
      if (first < 0) return refused(named.word.substr(0, dash), true);
      if (last < 0) return refused(named.word.substr(dash + 1), true);
      if (first > 0 && last > 0) {
        if (last < first)
          return Refusal{Refusal::kRange, Message(texts::kEndFieldBelowFirst),
                         texts::range_line(texts::kEndFieldBelowFirstLine)};
        plan.key.ranges[named.range] = {first, last};
        done = true;
      }
    }
    if (!done) return refused(named.word, false);
  }
  // Reached only when every word is resolved; a refusal leaves the list in place, with the ranges
  // of earlier words already replaced.
  plan.field_names.clear();
  return std::nullopt;
}

std::optional<std::string> read_header_line(int fd, TextMode mode) {
  std::string bytes(kMostHeader, '\0');
  size_t got = 0;
  if (!read_from_here(fd, bytes.data(), bytes.size(), &got)) return std::nullopt;
  // The buffer starts out full of NULs, so it is cut to the bytes read before the search;
  // otherwise kNul could take the padding for a line end.
  bytes.resize(got);
  size_t end = std::string::npos;
  switch (mode) {
    case TextMode::kDos: end = bytes.find('\r'); break;
    case TextMode::kLinux: end = bytes.find('\n'); break;
    case TextMode::kNul: end = bytes.find('\0'); break;
    case TextMode::kFromData: end = bytes.find_first_of("\r\n"); break;
  }
  if (end != std::string::npos) bytes.resize(end);
  if (mode == TextMode::kLinux && !bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  return bytes;
}

}  // namespace siftone
