// Keys as the run sees them, and the terminal's byte sequences that stand
// for them: a lone ESC byte is Esc; the escape sequences of arrow,
// function and editing keys become NUL plus the PC scan code; ESC followed
// by a byte that starts no sequence is Alt and that key, NUL plus the
// scan code of Alt and the key (NUL and 0 where the PC has none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace siftone {

// Nothing (size 0), an ordinary key (size 1; Esc is 27), or an extended
// key (size 2: NUL and the scan code).
struct Key {
  char bytes[2] = {0, 0};
  uint8_t size = 0;
  bool empty() const { return size == 0; }
  bool is_escape() const { return size == 1 && bytes[0] == 27; }
  std::string_view view() const { return {bytes, size}; }

  static Key plain(char c) {
    Key key;
    key.bytes[0] = c;
    key.size = 1;
    return key;
  }
  static Key extended(char scan) {
    Key key;
    key.bytes[1] = scan;
    key.size = 2;
    return key;
  }
};

// Scan codes of the extended keys.
inline constexpr char kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77, kScanHome = 71,
                      kScanEnd = 79, kScanPageUp = 73, kScanPageDown = 81, kScanInsert = 82,
                      kScanDelete = 83, kScanF1 = 59, kScanF11 = static_cast<char>(133),
                      kScanF12 = static_cast<char>(134);

// Reads one key from p[0..n). Sets *used to the bytes it takes. Returns
// false when p starts an escape sequence that may still be incomplete and
// `complete` is false (more bytes could follow): a lone ESC is Esc only
// when no byte follows it within the escape window. ESC ESC is Esc, the
// second ESC starting the next key.
// REQUIRES: n > 0.
bool parse_key(const char* p, size_t n, bool complete, Key* key, size_t* used);

// The keys in `bytes`, the last sequence taken as complete.
std::vector<Key> parse_keys(std::string_view bytes);

}  // namespace siftone
