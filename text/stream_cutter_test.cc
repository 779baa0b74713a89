#include "text/stream_cutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing.h"
#include "text/line_reader.h"
#include "text/testing.h"

namespace siftone {
namespace {

// A stream given in pieces, as a pipe gives them; a piece "" is a moment
// where nothing is ready: the wait is told (before_idle, before_wait), and
// ends the read when the wait says so, as the waiting source does.
class PiecesSource final : public ByteSource {
 public:
  explicit PiecesSource(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  BlockRead read(char* into, size_t size) override {
    for (;;) {
      if (at_ == pieces_.size()) return {0, false};
      std::string& piece = pieces_[at_];
      int key_fd = -1, timeout_ms = -1;
      if (piece.empty()) {
        ++at_;
        wait_->before_idle();
        if (wait_->before_wait(&key_fd, &timeout_ms)) return {0, true};
        continue;
      }
      if (wait_->before_wait(&key_fd, &timeout_ms)) return {0, true};
      const size_t n = std::min(size, piece.size());
      std::memcpy(into, piece.data(), n);
      piece.erase(0, n);
      if (piece.empty()) ++at_;
      return {n, false};
    }
  }

 private:
  std::vector<std::string> pieces_;
  size_t at_ = 0;
};

struct Cut {
  std::vector<std::string> units;
  std::vector<bool> idle;
  std::vector<std::string> lines;  // read unit by unit
};

// What the thread that reads a lent unit waits through: nothing to look at.
class NoWait final : public InputWait {
 public:
  bool before_wait(int* key_fd, int* timeout_ms) override {
    *key_fd = -1;
    *timeout_ms = -1;
    return false;
  }
};

// A lent unit's bytes are read by a reader of small blocks (so that they
// come in many reads); `lent` counts the lent units.
Cut cut_all(std::vector<std::string> pieces, TextMode mode, size_t unit_size,
            size_t lend_size = SIZE_MAX, int* lent = nullptr) {
  PiecesSource source(std::move(pieces));
  StreamCutter cutter(source, mode, unit_size, 3, lend_size);
  Cut cut;
  for (StreamCutter::Unit unit; cut.units.size() < 100000;) {
    cutter.next(&unit);
    std::string_view line;
    if (unit.lent) {
      if (lent != nullptr) ++*lent;
      NoWait wait;
      StreamCutter::LentLine bytes(cutter, &wait);
      LineReader reader(bytes, 16, mode);
      while (reader.next(&line)) cut.lines.emplace_back(line);
      EXPECT_FALSE(reader.stopped());
      cut.units.emplace_back(bytes.held_end_mark() ? "lent, marked" : "lent");
      cut.idle.push_back(false);
      continue;
    }
    cut.units.emplace_back(unit.bytes, unit.size);
    cut.idle.push_back(unit.idle);
    UnitBytesSource bytes(unit.bytes, unit.size, mode == TextMode::kDos);
    LineReader reader(bytes, std::max<size_t>(unit.size + 1, 64), mode);
    while (reader.next(&line)) cut.lines.emplace_back(line);
    if (unit.last) break;
  }
  return cut;
}

const TextMode kModes[] = {TextMode::kDos, TextMode::kLinux, TextMode::kNul};

// Read unit by unit, the lines are those of one reader over the whole
// stream, whatever the pieces and the unit size; the units hold the
// stream's bytes in order (in DOS text up to its end-of-file mark).
TEST(StreamCutter, UnitsHoldTheLinesOfOneReader) {
  for (TextMode mode : kModes) {
    for (uint64_t seed : {uint64_t{1}, uint64_t{2}}) {
      const std::string bytes =
          testing::random_lines(seed, 3000, seed == 1 ? 40 : 3, 80, std::string("\r\n\0 \x1a", 5),
                                {"\r\n", "\n", "\r", std::string(1, '\0')});
      const size_t mark = bytes.find('\x1a');
      const std::string text =
          mode == TextMode::kDos && mark != std::string::npos ? bytes.substr(0, mark + 1) : bytes;
      const std::vector<std::string> expected =
          testing::read_lines(bytes, LineReader::kDefaultBlock, mode);
      for (size_t unit_size : {size_t{2}, size_t{64}, size_t{5000}}) {
        for (size_t piece : {size_t{1000}, size_t{70000}}) {
          std::vector<std::string> pieces;
          for (size_t at = 0; at < bytes.size(); at += piece) {
            pieces.push_back(bytes.substr(at, piece));
            if (at % (3 * piece) == 0) pieces.emplace_back();  // the stream waits
          }
          const Cut cut = cut_all(pieces, mode, unit_size);
          EXPECT_EQ(cut.lines, expected) << static_cast<int>(mode) << " seed " << seed << " unit "
                                         << unit_size << " piece " << piece;
          std::string joined;
          for (const std::string& unit : cut.units) joined += unit;
          EXPECT_EQ(joined, text) << static_cast<int>(mode);
        }
      }
    }
  }
}

// Where the stream waits, the whole lines held go on as a unit of their
// own; the bytes of a line not yet ended wait for the rest of it.
TEST(StreamCutter, AWaitHandsOnTheWholeLinesHeld) {
  const Cut cut = cut_all({"one\ntwo\nthr", "", "ee\n", "", "four"}, TextMode::kLinux, 1000);
  EXPECT_EQ(cut.units, (std::vector<std::string>{"one\ntwo\n", "three\n", "four"}));
  EXPECT_EQ(cut.idle, (std::vector<bool>{true, true, false}));
  const Cut dos = cut_all({"a\r\nb\r", "", "\nc\r\n", ""}, TextMode::kDos, 1000);
  // A carriage return at the end may be followed by its line feed: the cut
  // waits for the next byte.
  EXPECT_EQ(dos.units, (std::vector<std::string>{"a\r\n", "b\r\nc\r\n", ""}));
  EXPECT_EQ(dos.lines, (std::vector<std::string>{"a", "b", "c"}));
}

// A line that runs on past the lending size is lent, and read by the
// settling's reader from the stream: the lines are still those of one
// reader, whatever the pieces, and the units around it hold the bytes
// before and after it.
TEST(StreamCutter, ALongLineIsLent) {
  for (TextMode mode : kModes) {
    for (uint64_t seed : {uint64_t{3}, uint64_t{4}}) {
      std::string bytes =
          testing::random_lines(seed, 400, 3, 30, std::string("\r\n\0 ", 4),
                                {"\r\n", "\n", "\r", std::string(1, '\0'), "\r\0\n"});
      // Long lines of every ending among the short ones, one at the end.
      for (size_t at : {size_t{100}, size_t{700}, size_t{1500}}) {
        const std::string end = at == 700 ? "\r\n" : at == 1500 ? "\r" : std::string(1, '\0');
        bytes.insert(std::min(at, bytes.size()), std::string(900, 'x') + end + "\n");
      }
      bytes += std::string(1000, 'y');
      const std::vector<std::string> expected =
          testing::read_lines(bytes, LineReader::kDefaultBlock, mode);
      for (size_t piece : {size_t{7}, size_t{300}, size_t{5000}}) {
        std::vector<std::string> pieces;
        for (size_t at = 0; at < bytes.size(); at += piece) {
          pieces.push_back(bytes.substr(at, piece));
          if (at % (3 * piece) == 0) pieces.emplace_back();
        }
        int lent = 0;
        const Cut cut = cut_all(pieces, mode, 50, 200, &lent);
        EXPECT_EQ(cut.lines, expected)
            << static_cast<int>(mode) << " seed " << seed << " piece " << piece;
        EXPECT_GT(lent, 0) << static_cast<int>(mode) << " piece " << piece;
      }
    }
  }
}

// The first read decides the text mode, as the one pass's first block.
TEST(StreamCutter, FirstReadDecidesTheTextMode) {
  struct Case {
    std::vector<std::string> pieces;
    TextMode decided;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"a\r\nb\n"}, TextMode::kDos, {"a", "b\n"}},
      {{"a\nb\r\n"}, TextMode::kLinux, {"a", "b"}},
      {{"ab", "\nc\r\n"}, TextMode::kNul, {"ab\nc\r\n"}},  // no line end in the first read
      {{"a\r\n\x1a", "b\r\n"}, TextMode::kDos, {"a"}},
      {{}, TextMode::kNul, {}},
  };
  NoWait wait;
  for (const Case& c : cases) {
    PiecesSource source(c.pieces);
    StreamCutter cutter(source, TextMode::kFromData, 1000, 3);
    const TextMode mode = cutter.decide_text_mode(TextMode::kNul, &wait);
    EXPECT_EQ(static_cast<int>(mode), static_cast<int>(c.decided)) << c.pieces.size();
    std::vector<std::string> lines;
    for (StreamCutter::Unit unit;;) {
      cutter.next(&unit);
      UnitBytesSource bytes(unit.bytes, unit.size, mode == TextMode::kDos);
      LineReader reader(bytes, std::max<size_t>(unit.size + 1, 64), mode);
      std::string_view line;
      while (reader.next(&line)) lines.emplace_back(line);
      if (unit.last || bytes.held_end_mark()) break;
    }
    EXPECT_EQ(lines, c.lines) << static_cast<int>(mode);
  }
}

}  // namespace
}  // namespace siftone
