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

Cut cut_all(std::vector<std::string> pieces, TextMode mode, size_t unit_size) {
  PiecesSource source(std::move(pieces));
  StreamCutter cutter(source, mode, unit_size, 3);
  Cut cut;
  for (StreamCutter::Unit unit; cut.units.size() < 100000;) {
    cutter.next(&unit);
    cut.units.emplace_back(unit.bytes, unit.size);
    cut.idle.push_back(unit.idle);
    UnitBytesSource bytes(unit.bytes, unit.size, mode == TextMode::kDos);
    LineReader reader(bytes, std::max<size_t>(unit.size + 1, 64), mode);
    std::string_view line;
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

}  // namespace
}  // namespace siftone
