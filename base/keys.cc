#include "base/keys.h"

namespace siftone {

namespace {

Key plain(char c) { return Key::plain(c); }
Key extended(char scan) { return Key::extended(scan); }

Key from_final(char final) {
  switch (final) {
    case 'A': return extended(kScanUp);
    case 'B': return extended(kScanDown);
    case 'C': return extended(kScanRight);
    case 'D': return extended(kScanLeft);
    case 'H': return extended(kScanHome);
    case 'F': return extended(kScanEnd);
    case 'P': return extended(kScanF1);
    case 'Q': return extended(kScanF1 + 1);
    case 'R': return extended(kScanF1 + 2);
    case 'S': return extended(kScanF1 + 3);
    default: return extended(0);
  }
}

Key from_tilde(int code) {
  switch (code) {
    case 1:
    case 7: return extended(kScanHome);
    case 4:
    case 8: return extended(kScanEnd);
    case 2: return extended(kScanInsert);
    case 3: return extended(kScanDelete);
    case 5: return extended(kScanPageUp);
    case 6: return extended(kScanPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return extended(static_cast<char>(kScanF1 + code - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return extended(static_cast<char>(kScanF1 + 5 + code - 17));
    case 23: return extended(kScanF11);
    case 24: return extended(kScanF12);
    default: return extended(0);
  }
}

// The PC scan code of Alt and the key that types `c` (on a US layout,
// with or without Shift); 0 where the PC has none.
char alt_scan(unsigned char c) {
  static constexpr char kLetters[27] =
      "\x1e\x30\x2e\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32"
      "\x31\x18\x19\x10\x13\x1f\x14\x16\x2f\x11\x2d\x15\x2c";
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  // The keys of the top row, 1 to 9, 0, - and =: 120 to 131.
  static constexpr std::string_view kTopRow = "1234567890-=";
  static constexpr std::string_view kTopRowShifted = "!@#$%^&*()_+";
  if (size_t at = kTopRow.find(static_cast<char>(c)); at != std::string_view::npos)
    return static_cast<char>(120 + at);
  if (size_t at = kTopRowShifted.find(static_cast<char>(c)); at != std::string_view::npos)
    return static_cast<char>(120 + at);
  switch (c) {
    case '[':
    case '{': return 26;
    case ']':
    case '}': return 27;
    case ';':
    case ':': return 39;
    case '\'':
    case '"': return 40;
    case '`':
    case '~': return 41;
    case '\\':
    case '|': return 43;
    case ',':
    case '<': return 51;
    case '.':
    case '>': return 52;
    case '/':
    case '?': return 53;
    case '\r':
    case '\n': return 28;  // Alt+Enter
    case 0x7f:
    case '\b': return 14;                      // Alt+Backspace
    case '\t': return static_cast<char>(165);  // Alt+Tab
    default: return 0;
  }
}

Key alt_key(unsigned char c) { return extended(alt_scan(c)); }

// ESC and a byte that starts no sequence: Alt and that key. A character
// of several UTF-8 bytes is taken whole (Alt and it has no scan code).
bool parse_alt(const char* p, size_t n, bool complete, Key* key, size_t* used) {
  const unsigned char c = static_cast<unsigned char>(p[1]);
  size_t length = 1;
  if (c >= 0xc2 && c <= 0xf4) length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
  size_t have = 1;
  while (have < length && 1 + have < n && (static_cast<unsigned char>(p[1 + have]) & 0xc0) == 0x80)
    ++have;
  if (have < length && 1 + have == n && !complete) return false;
  *key = alt_key(have == 1 ? c : 0);
  *used = 1 + have;
  return true;
}

}  // namespace

bool parse_key(const char* p, size_t n, bool complete, Key* key, size_t* used) {
  if (p[0] != 27) {
    *key = plain(p[0]);
    *used = 1;
    return true;
  }
  if (n == 1) {
    if (!complete) return false;
    *key = plain(27);
    *used = 1;
    return true;
  }
  const unsigned char next = static_cast<unsigned char>(p[1]);
  if (next == 27) {  // Esc pressed twice: Esc, and the second starts the next key
    *key = plain(27);
    *used = 1;
    return true;
  }
  if (next == 'O') {
    if (n == 2) {
      if (!complete) return false;
      *key = alt_key(next);
      *used = 2;
      return true;
    }
    const unsigned char final = static_cast<unsigned char>(p[2]);
    if (final < 0x40 || final > 0x7e) {
      *key = alt_key(next);
      *used = 2;
      return true;
    }
    *key = from_final(static_cast<char>(final));
    *used = 3;
    return true;
  }
  if (next != '[') return parse_alt(p, n, complete, key, used);
  // A control sequence: ESC [ parameters intermediates final. Cut short,
  // it was Alt+[ and the keys after it.
  size_t i = 2;
  if (i < n && p[i] == '[') {  // the Linux console's F1 to F5: ESC [ [ A..E
    if (i + 1 >= n) {
      if (!complete) return false;
      *key = alt_key(next);
      *used = 2;
      return true;
    }
    char letter = p[i + 1];
    *key = (letter >= 'A' && letter <= 'E') ? extended(static_cast<char>(kScanF1 + letter - 'A'))
                                            : extended(0);
    *used = i + 2;
    return true;
  }
  int first_param = -1;
  int value = 0;
  bool in_first = true;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c >= '0' && c <= '9') {
      if (in_first && value < 1000) value = value * 10 + (c - '0');
    } else if (c == ';' || c == ':') {
      if (in_first) first_param = value;
      in_first = false;
    } else if (c >= 0x20 && c <= 0x3f) {
      // other parameter or intermediate bytes
    } else if (c >= 0x40 && c <= 0x7e) {
      if (in_first) first_param = value;
      *key = (c == '~') ? from_tilde(first_param) : from_final(static_cast<char>(c));
      *used = i + 1;
      return true;
    } else {
      break;  // not a sequence after all
    }
    ++i;
  }
  if (i >= n && !complete) return false;
  *key = alt_key(next);
  *used = 2;
  return true;
}

std::vector<Key> parse_keys(std::string_view bytes) {
  std::vector<Key> keys;
  size_t pos = 0;
  while (pos < bytes.size()) {
    Key key;
    size_t used = 0;
    parse_key(bytes.data() + pos, bytes.size() - pos, true, &key, &used);
    keys.push_back(key);
    pos += used;
  }
  return keys;
}

}  // namespace siftone
