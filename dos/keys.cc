/*
 * Turns terminal input bytes into keys, one at a time. parse_key looks at the front of the bytes,
 * reports the key and how many bytes it used, and hands the final byte or number of an escape
 * sequence to from_final or from_tilde. parse_keys repeats this until a whole string is used up.
 */
#include "dos/keys.h"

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
    // The numbers skip 16, so the second run starts at 17: code 17 gives kScanF1 + 5 and code 21
    // gives kScanF1 + 9.
    case 21: return extended(static_cast<char>(kScanF1 + 5 + code - 17));
    default: return extended(0);
  }
}

}  // namespace

// Needs n of at least 1. Returns false, with key and used untouched, only when the bytes could be
// the start of a longer sequence and complete is false; with complete true it always yields a key.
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
  if (p[1] == 'O') {
    if (n == 2) {
      if (!complete) return false;
      *key = plain(27);
      *used = 1;
      return true;
    }
    *key = from_final(p[2]);
    *used = 3;
    return true;
  }
  if (p[1] != '[') {  // Esc followed by an ordinary key
    *key = plain(27);
    *used = 1;
    return true;
  }
  // A control sequence: ESC [ parameters intermediates final.
  size_t i = 2;
  if (i < n && p[i] == '[') {  // the Linux console's F1 to F5: ESC [ [ A..E
    if (i + 1 >= n) {
      if (!complete) return false;
      *key = plain(27);
      *used = 1;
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
      // The cap keeps a long run of digits from overflowing: value can reach 9999 at most.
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
      // i is still below n here, so a broken sequence yields Esc without waiting for more input,
      // and the bytes after the Esc are left for the next call.
      break;  // not a sequence after all
    }
    ++i;
  }
  if (i >= n && !complete) return false;
  *key = plain(27);
  *used = 1;
  return true;
}

std::vector<Key> parse_keys(std::string_view bytes) {
  std::vector<Key> keys;
  size_t pos = 0;
  while (pos < bytes.size()) {
    Key key;
    size_t used = 0;
    // With complete true each call uses at least one byte, so the loop ends.
    parse_key(bytes.data() + pos, bytes.size() - pos, true, &key, &used);
    keys.push_back(key);
    pos += used;
  }
  return keys;
}

}  // namespace siftone
