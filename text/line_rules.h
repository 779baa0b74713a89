// The text formats, DOS, Linux and NUL-ended records: where a line ends, which bytes of a
// block are text, how a line is ended when written, and where an appended
// file's text ends.
#pragma once

#include <cstddef>
#include <string_view>

namespace siftone {

// The text format of both files. kDos: a line ends at a carriage return (a
// line feed right after it belongs to the line end), NUL bytes are dropped,
// a Ctrl-Z ends the input, lines are written with CR LF, and an appended
// file is cut at its end-of-file mark. kLinux (/LF): a line ends at a line
// feed (a carriage return right before it belongs to the line end), every
// other byte is ordinary, lines are written with LF, and an appended file
// is kept whole. kNul (/NUL): as kLinux, with a NUL byte in place of the
// line feed, and no carriage return belongs to the line end (CR, LF and
// Ctrl-Z are ordinary bytes).
// kFromData is no format of its own: with no mode given, the reader
// decides between them from the input's first block (text_mode_of); until
// then every rule below takes it as DOS text.
enum class TextMode { kDos, kLinux, kNul, kFromData };

// The text mode an input's first block calls for when none was given: its
// first line end decides. A carriage return (alone or before a line feed)
// is DOS text, a line feed with no carriage return before it Linux text;
// a block with no line end at all (or no byte) takes `without_line_end`.
TextMode text_mode_of(std::string_view first_block, TextMode without_line_end);

// The byte a line is found at: the carriage return of DOS text, the line
// feed of Linux text, the NUL of NUL-ended records.
constexpr char line_end_byte(TextMode mode) {
  return mode == TextMode::kLinux ? '\n' : mode == TextMode::kNul ? '\0' : '\r';
}

// What ends a written line.
constexpr std::string_view written_line_end(TextMode mode) {
  return mode == TextMode::kLinux ? std::string_view("\n")
         : mode == TextMode::kNul ? std::string_view("\0", 1)
                                  : std::string_view("\r\n");
}

// Written text that starts at a line start: the bytes through its last
// line end that is surely one (0 when there is none), by the text mode's
// own rule. In Linux text every line feed ends a line, in NUL-ended
// records every NUL (a CR LF there is a record's own bytes). In DOS text a carriage return inside a
// line can only follow a line feed of that line, so a CR LF after any other byte (or at the start)
// ends a line; one after a line feed may be the line's own bytes and is passed over (the answer is
// then a line or so short, never past a torn line).
size_t whole_lines_size(const char* text, size_t size, TextMode mode);

// The same text: the bytes through its first line end that is surely one
// (0 when there is none), by the same rules.
size_t first_line_end_size(const char* text, size_t size, TextMode mode);

// DOS text's end-of-file mark (Ctrl-Z).
inline constexpr char kEndOfFileMark = 26;

// DOS text: an appended file is cut at the first end-of-file mark within
// its last this many bytes.
inline constexpr size_t kEndOfFileMarkReach = 128;

// DOS text: the text of a block just read, in place: the bytes before its
// first end-of-file mark, without their NUL bytes. Returns their count;
// *ends is set when the mark was found (nothing after it is text), and
// *mark_at, when given, to the mark's place in the block.
size_t dos_text_of_block(char* block, size_t size, bool* ends, size_t* mark_at = nullptr);

}  // namespace siftone
