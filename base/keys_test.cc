#include "base/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace siftone {
namespace {

std::string keys_text(std::string_view bytes) {
  std::string out;
  for (const Key& key : parse_keys(bytes)) {
    if (!out.empty()) out += ' ';
    if (key.size == 2) {
      out += 'x';
      out += std::to_string(static_cast<unsigned char>(key.bytes[1]));
    } else {
      out += std::to_string(static_cast<unsigned char>(key.bytes[0]));
    }
  }
  return out;
}

// The terminal's sequences become NUL plus the PC scan code ("xNN" here);
// everything else is a key of its own.
TEST(KeyboardParse, SequencesBecomeScanCodes) {
  struct Case {
    const char* bytes;
    const char* keys;
  } cases[] = {
      {"a", "97"},
      {"\r", "13"},
      {"\x1b", "27"},
      {"\x1b[A", "x72"},
      {"\x1b[B", "x80"},
      {"\x1b[C", "x77"},
      {"\x1b[D", "x75"},
      {"\x1bOA", "x72"},
      {"\x1b[H", "x71"},
      {"\x1b[F", "x79"},
      {"\x1b[1~", "x71"},
      {"\x1b[4~", "x79"},
      {"\x1b[5~", "x73"},
      {"\x1b[6~", "x81"},
      {"\x1b[2~", "x82"},
      {"\x1b[3~", "x83"},
      {"\x1bOP", "x59"},
      {"\x1bOS", "x62"},
      {"\x1b[15~", "x63"},
      {"\x1b[17~", "x64"},
      {"\x1b[21~", "x68"},
      {"\x1b[[A", "x59"},
      {"\x1b[1;5A", "x72"},
      {"\x1b[99~", "x0"},        // an unknown sequence is still one key, not Esc
      {"\x1bO@", "x0"},          // SS3 and the first final byte: one key, unknown
      {"\x1bO~", "x0"},          // SS3 and the last final byte (0x7e): one key, unknown
      {"\x1bO?", "x24 63"},      // below the final bytes: Alt+O and the byte
      {"\x1bO\x7f", "x24 127"},  // above them: Alt+O and DEL
      {"\x1b[23~", "x133"},
      {"\x1b[24~", "x134"},
      {"ab\x1b[Ac", "97 98 x72 99"},  // typed ahead: in order
      {"\x1b\x1b[B", "27 x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_text(c.bytes), c.keys) << c.keys;
}

// ESC and a byte that starts no sequence is one Alt key: NUL and the PC
// scan code of Alt and that key, NUL and 0 where the PC has none.
TEST(KeyboardParse, AltKeys) {
  struct Case {
    const char* bytes;
    const char* keys;
  } cases[] = {
      {"\x1bq", "x16"},
      {"\x1bQ", "x16"},  // Alt+Shift+Q: the same key
      {"\x1bp", "x25"},
      {"\x1b"
       "a",
       "x30"},
      {"\x1bl", "x38"},
      {"\x1bz", "x44"},
      {"\x1bm", "x50"},
      {"\x1bo", "x24"},
      {"\x1bO", "x24"},  // ESC O with nothing after it: Alt+Shift+O
      {"\x1b"
       "1",
       "x120"},
      {"\x1b"
       "9",
       "x128"},
      {"\x1b"
       "0",
       "x129"},
      {"\x1b!", "x120"},
      {"\x1b-", "x130"},
      {"\x1b=", "x131"},
      {"\x1b[", "x26"},  // ESC [ with nothing after it: Alt+[
      {"\x1b\r", "x28"},
      {"\x1b\x7f", "x14"},
      {"\x1b\t", "x165"},
      {"\x1b ", "x0"},
      {"\x1b\x01", "x0"},
      {"\x1b\xc3\xa9", "x0"},          // Alt+e-acute: one key, both bytes
      {"\x1b\xe0\xa0\x80", "x0"},      // the first character of three bytes
      {"\x1b\xe2\x82\xac", "x0"},      // Alt+euro sign
      {"\x1b\xef\xbf\xbf", "x0"},      // the last character of three bytes
      {"\x1b\xf0\x90\x80\x80", "x0"},  // the first character of four bytes
      {"\x1b\xf0\x9f\x98\x80", "x0"},  // Alt+smiling face
      {"\x1b\xf4\x8f\xbf\xbf", "x0"},  // the last character, U+10FFFF
      {"\x1bxy", "x45 121"},
      {"\x1b\x1b", "27 27"},  // Esc pressed twice stays Esc
      {"\x1b\x1bx", "27 x45"},
      {"\x1b[1;", "x26 49 59"},  // a sequence cut short: Alt+[ and the keys after it
      {"\x1b[\x01"
       "A",
       "x26 1 65"},  // not a sequence after all
  };
  for (const Case& c : cases) EXPECT_EQ(keys_text(c.bytes), c.keys) << c.keys;
}

// Only a complete buffer decides that ESC stands alone or that a sequence
// was cut short: with more bytes to come, the parser waits for them.
TEST(KeyboardParse, WaitsForTheRestOfASequence) {
  for (std::string_view bytes : {"\x1b", "\x1bO", "\x1b[", "\x1b[1;5", "\x1b[[", "\x1b\xc3"}) {
    Key key;
    size_t used = 0;
    EXPECT_FALSE(parse_key(bytes.data(), bytes.size(), false, &key, &used)) << bytes.substr(1);
  }
  Key key;
  size_t used = 0;
  EXPECT_TRUE(parse_key("\x1bx", 2, false, &key, &used));
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(static_cast<unsigned char>(key.bytes[1]), 45);
}

}  // namespace
}  // namespace siftone
