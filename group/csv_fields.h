// CSV fields as RFC 4180 has them: the values of a line's fields, without
// their quotes, laid into a key that keeps the fields apart.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace siftone {

// Between two values in a CSV key: two NUL bytes. A NUL inside a value is
// written as NUL and 0x01, so no value holds the joint and the values
// "a,b" + "c" and "a" + "b,c" give two keys.
inline constexpr std::string_view kCsvJoint{"\0\0", 2};

// Appends to `key`, from `size` on, the values of the fields `first` to
// `first + count - 1` of `line` (fields count from 1; a range that starts
// below 1 takes the part inside the line; a line with fewer fields gives
// the fields it has), with the joint between them and, when `joint_before`,
// one before the first. A field that begins with a double quote is quoted:
// it runs to the quote that closes it, may hold the separator, and `""` in
// it is one quote; what follows the closing quote up to the separator is
// part of the value. A quote elsewhere is an ordinary byte. One CR at the
// end of the line (CR LF text read as Linux text) is no part of the last
// field. Returns the key's new size, the buffer grown as needed; sets
// `*unclosed` when a quoted field among the ones cut does not close (it
// then runs to the end of the line).
size_t append_csv_fields(std::string_view line, int64_t first, int64_t count, char separator,
                         bool joint_before, std::vector<char>& key, size_t size, bool* unclosed);

}  // namespace siftone
