/*
 * Cuts a line's key out of it, as a view into the line where the key is one unbroken piece and
 * otherwise assembled in a buffer. The constructor settles the way of cutting once, so the
 * per-line path is a single switch. A cut runs through unfolded() and, under fold, through
 * folded(), each with its own buffer. Both buffers are reused, so a returned view must be used or
 * copied before the next cut.
 */
#include "group/key_cutter.h"

#include <algorithm>
#include <cstring>

#include "group/csv_fields.h"

namespace siftone {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Expects 1 <= begin <= end, which field_piece() ensures. For "x,,y," and fields 3 to 4, two
// separators are passed to reach "y", and the view runs on to the line's end: "y,".
std::string_view byte_fields(std::string_view line, int64_t begin, int64_t end, char separator) {
  const char* p = line.data();
  const char* const e = p + line.size();
  // An empty line may have no data at all: memchr is never given a null
  // pointer.
  auto next_separator = [&](const char* from) -> const char* {
    if (from == e) return nullptr;
    return static_cast<const char*>(std::memchr(from, separator, static_cast<size_t>(e - from)));
  };
  for (int64_t field = 1; field < begin; ++field) {
    const char* s = next_separator(p);
    if (s == nullptr) return {};
    p = s + 1;
  }
  const char* const start = p;
  // An open-ended range stops here too: the first missing separator ends the piece at the line's
  // end.
  for (int64_t field = begin; field < end; ++field) {
    const char* s = next_separator(p);
    if (s == nullptr) return {start, static_cast<size_t>(e - start)};
    p = s + 1;
  }
  const char* s = next_separator(p);
  return {start, static_cast<size_t>((s == nullptr ? e : s) - start)};
}

std::string_view blank_fields(std::string_view line, int64_t begin, int64_t end) {
  const char* p = line.data();
  const char* const e = p + line.size();
  auto skip_blanks = [&] {
    while (p != e && is_blank(*p)) ++p;
  };
  auto skip_field = [&] {
    while (p != e && !is_blank(*p)) ++p;
  };
  skip_blanks();
  for (int64_t field = 1; field < begin; ++field) {
    skip_field();
    skip_blanks();
  }
  if (p == e) return {};
  const char* const start = p;
  for (int64_t field = begin; field < end; ++field) {
    skip_field();
    const char* const field_end = p;
    skip_blanks();
    // Only blanks were left, so the piece ends at the last field, not after them: fields 1 to 3 of
    // "a b  " give "a b".
    if (p == e) return {start, static_cast<size_t>(field_end - start)};
  }
  skip_field();
  return {start, static_cast<size_t>(p - start)};
}

}  // namespace

std::string_view field_piece(std::string_view line, Range range, FieldSeparator separator) {
  const int64_t begin = std::max<int64_t>(range.first, 1);
  const int64_t end = range.last;
  // Without this, an empty range would still yield the field at begin, since both cutters take at
  // least one.
  if (end < begin) return {};
  return separator.blanks ? blank_fields(line, begin, end)
                          : byte_fields(line, begin, end, separator.byte);
}

// The rule needs at least one range even when its key is skipped to: at(0) throws on none.
KeyCutter::KeyCutter(const KeySpec& rule)
    : fold_(rule.fold),
      separator_(rule.separator),
      ranges_(rule.ranges),
      first_range_(rule.ranges.at(0)),
      skip_(rule.skip) {
  if (rule.source == KeySpec::Source::kSkipped) {
    source_ = Source::kSkipped;
    return;
  }
  if (rule.from_fields()) {
    source_ = separator_.csv        ? Source::kCsvFields
              : ranges_.size() == 1 ? Source::kFieldRange
                                    : Source::kFieldRanges;
    return;
  }
  source_ = ranges_.size() > 1 ? Source::kColumnRanges : Source::kColumnRange;
  // A negative last column is kept out because the cast to size_t would turn it into a huge
  // length; column_piece() handles it as empty.
  if (ranges_.size() == 1 && ranges_[0].first == 1 && ranges_[0].last >= 0) {
    source_ = Source::kLeadingColumns;
    leading_length_ = static_cast<size_t>(ranges_[0].last);
  }
}

std::string_view KeyCutter::unfolded(std::string_view line) {
  switch (source_) {
    case Source::kLeadingColumns: return line.substr(0, std::min(line.size(), leading_length_));
    case Source::kColumnRange: return column_piece(line, ranges_[0]);
    case Source::kFieldRange: return field_piece(line, ranges_[0], separator_);
    case Source::kCsvFields: return csv_key(line);
    case Source::kSkipped: return skipped_piece(line, skip_);
    case Source::kColumnRanges:
    case Source::kFieldRanges: break;
  }
  return join(line);
}

std::string_view KeyCutter::csv_key(std::string_view line) {
  size_t size = 0;
  bool unclosed = false;
  for (size_t i = 0; i < ranges_.size(); ++i)
    size = append_csv_fields(line, ranges_[i].first, ranges_[i].last - ranges_[i].first + 1,
                             separator_.byte, i > 0, key_, size, &unclosed);
  // Adds at most one per line, however many ranges met the open quote.
  unclosed_lines_ += unclosed;
  return {key_.data(), size};
}

std::string_view KeyCutter::join(std::string_view line) {
  const bool fields = source_ == Source::kFieldRanges;
  size_t size = 0;
  for (size_t i = 0; i < ranges_.size(); ++i) {
    const Range range = ranges_[i];
    const std::string_view piece =
        fields ? field_piece(line, range, separator_) : column_piece(line, range);
    // The separator goes in even when a piece is empty, so fields 1 and 3 of "a,x" give "a,".
    const size_t joint = fields && i > 0 ? 1 : 0;
    if (size + joint + piece.size() > key_.size()) key_.resize((size + joint + piece.size()) * 2);
    if (joint != 0) key_[size++] = separator_.byte;
    if (!piece.empty()) std::memcpy(key_.data() + size, piece.data(), piece.size());
    size += piece.size();
  }
  return {key_.data(), size};
}

// Writes to a buffer apart from key_, as the key may be a view into key_ or the caller's line.
std::string_view KeyCutter::folded(std::string_view key) {
  if (key.size() > folded_.size()) folded_.resize(key.size() * 2);
  char* out = folded_.data();
  for (size_t i = 0; i < key.size(); ++i) out[i] = fold_letter(key[i]);
  return {folded_.data(), key.size()};
}

}  // namespace siftone
