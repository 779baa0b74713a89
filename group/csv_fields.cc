#include "group/csv_fields.h"

#include <algorithm>
#include <cstring>

namespace siftone {

namespace {

// Room for `more` bytes after `size`.
void make_room(std::vector<char>& key, size_t size, size_t more) {
  if (size + more > key.size()) key.resize((size + more) * 2 + 16);
}

// Appends a piece of a value, a NUL in it written as NUL, 0x01.
size_t append_value(std::vector<char>& key, size_t size, const char* from, size_t length) {
  if (length == 0) return size;
  make_room(key, size, length * 2);
  char* out = key.data() + size;
  if (std::memchr(from, '\0', length) == nullptr) {
    std::memcpy(out, from, length);
    return size + length;
  }
  for (size_t i = 0; i < length; ++i) {
    *out++ = from[i];
    if (from[i] == '\0') *out++ = '\1';
  }
  return static_cast<size_t>(out - key.data());
}

// One field from `p`: its value appended when `keep`. Returns where the
// next field begins, or `end` (with `*last` set) when this field is the
// line's last.
const char* take_field(const char* p, const char* end, char separator, bool keep,
                       std::vector<char>& key, size_t* size, bool* last, bool* unclosed) {
  if (p != end && *p == '"') {
    ++p;
    for (;;) {
      const char* quote =
          static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
      if (quote == nullptr) {
        if (keep) *size = append_value(key, *size, p, static_cast<size_t>(end - p));
        *unclosed = true;
        *last = true;
        return end;
      }
      if (keep) *size = append_value(key, *size, p, static_cast<size_t>(quote - p));
      p = quote + 1;
      if (p != end && *p == '"') {  // "" is one quote
        if (keep) *size = append_value(key, *size, "\"", 1);
        ++p;
        continue;
      }
      break;
    }
    // After the closing quote, up to the separator: kept as it stands.
  }
  const char* stop =
      p == end ? nullptr
               : static_cast<const char*>(std::memchr(p, separator, static_cast<size_t>(end - p)));
  const char* value_end = stop == nullptr ? end : stop;
  if (keep) *size = append_value(key, *size, p, static_cast<size_t>(value_end - p));
  if (stop == nullptr) {
    *last = true;
    return end;
  }
  return stop + 1;
}

}  // namespace

size_t append_csv_fields(std::string_view line, int64_t first, int64_t count, char separator,
                         bool joint_before, std::vector<char>& key, size_t size, bool* unclosed) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const int64_t begin = std::max<int64_t>(first, 1);
  const int64_t last_wanted = count > INT64_MAX - first ? INT64_MAX : first + count - 1;
  if (joint_before) {
    make_room(key, size, kCsvJoint.size());
    std::memcpy(key.data() + size, kCsvJoint.data(), kCsvJoint.size());
    size += kCsvJoint.size();
  }
  if (last_wanted < begin) return size;
  const char* p = line.data();
  const char* const end = p + line.size();
  bool last = false;
  for (int64_t field = 1; field <= last_wanted; ++field) {
    const bool keep = field >= begin;
    if (keep && field > begin) {
      make_room(key, size, kCsvJoint.size());
      std::memcpy(key.data() + size, kCsvJoint.data(), kCsvJoint.size());
      size += kCsvJoint.size();
    }
    p = take_field(p, end, separator, keep, key, &size, &last, unclosed);
    if (last) break;
  }
  return size;
}

}  // namespace siftone
