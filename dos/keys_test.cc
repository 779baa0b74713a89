#include "dos/keys.h"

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
      {"\x1b[99~", "x0"},             // an unknown sequence is still one key, not Esc
      {"\x1bx", "27 120"},            // Esc, then an ordinary key
      {"ab\x1b[Ac", "97 98 x72 99"},  // typed ahead: in order
      {"\x1b\x1b[B", "27 x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_text(c.bytes), c.keys) << c.keys;
}

}  // namespace
}  // namespace siftone
