// The rules patchopt applies to the options block of a SIFTONE executable:
// which words may stand there as defaults, how they are laid into the 20
// characters, and how the block is found in the file's bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace patchopt {

// The block is ">>>>", 20 characters of option words, "<<<<".
inline constexpr std::string_view kOpenMarker = ">>>>";
inline constexpr std::string_view kCloseMarker = "<<<<";
inline constexpr std::size_t kWordsSize = 20;
inline constexpr std::size_t kBlockSize = 28;

// The verdict on one word typed to patchopt.
struct WordCheck {
  bool accepted = false;
  // When accepted: the word as it is written into the block, in capitals
  // and with "/" in place of a leading "-" (SIFTONE reads it the same way);
  // a long option in its DOS form.
  std::string word;
  // When refused: why, in a few words, for the one-line message.
  std::string reason;
};

// Accepts the switches that make sense as defaults: /Q, /OVERWRITE,
// /-OVERWRITE, /OVERASK, /APPEND, /UNIQUE, /DUP..., /GROUP=n (n a whole
// number from 1 to 2147483647), /V, /-V, /I, /-I, /C, /-C, /LF, /-LF,
// /SILENT, /-SILENT, in any letter case, with "-" in place of the leading
// "/", and their long forms (--quiet, --group=n, --no-lf, ...), which are
// stored in the DOS form. Everything else is refused.
// A word of asterisks only is accepted too when `last` is true: it is the
// filler that SIFTONE skips.
WordCheck check_word(std::string_view typed, bool last);

// Joins accepted words by single blanks and pads them with blanks to the
// 20 characters of the block. Returns false, with `error` set, when they do
// not fit.
bool lay_out_words(const std::vector<std::string>& words, std::string& text, std::string& error);

// The offsets of every 28-byte window that opens with ">>>>" and closes with
// "<<<<" (overlapping windows count apart, so an ambiguous file shows more
// than one).
std::vector<std::size_t> find_blocks(std::string_view data);

// The 20 characters of a block made fit to show on one line: trailing blanks
// removed, bytes outside printable ASCII written as \xHH.
std::string shown_words(std::string_view words);

}  // namespace patchopt
