// The line reader over any byte stream and any block size.
//
// Input: two bytes that choose the block size (1 to 65,536), then the file.
//
// Let T be the file up to its first Ctrl-Z, with its NUL bytes removed. The
// lines the reader yields must satisfy, together:
//  1. Walking T from its start, each line stands there byte for byte, and
//     is followed either by the end of T (the last line only, and only when
//     it is not empty) or by a CR, which takes a directly following LF with
//     it as the line end.
//  2. Inside a line a CR stands only directly after an LF of that line
//     (a CR anywhere else ends the line).
//  3. When the reader reports the end, all of T has been walked.
// These fix the split uniquely, so any wrong cut, lost or extra byte, extra
// empty last line or missed Ctrl-Z fails them.
//
// The same file is then read as Linux text, where every byte counts (U is
// the whole file): walking U, each line stands there byte for byte, holds
// no LF, and is followed by the end of U (the last line only, not empty),
// by an LF, or by CR LF; a line followed by an LF alone does not end in a
// CR. At the end all of U has been walked.
//
// In both, kPadded bytes from the start of every line are readable.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "fuzz/require.h"
#include "text/line_reader.h"

namespace {

bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t block = 1 + ((size_t{data[0]} << 8) | data[1]);
  data += 2;
  size -= 2;

  std::string expected;
  for (size_t i = 0; i < size && data[i] != 26; ++i)
    if (data[i] != 0) expected += static_cast<char>(data[i]);

  int fd = memfd_create("line_reader", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (!write_all(fd, data, size) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return 0;
  }

  {
    const std::unique_ptr<siftone::ByteSource> source = siftone::source_for_descriptor(fd);
    siftone::LineReader reader(*source, block);
    size_t at = 0;
    bool ended_without_line_end = false;
    std::string_view line;
    while (reader.next(&line)) {
      char padded[siftone::kPadded];
      siftone::copy_padded(padded, line.data());
      require(!ended_without_line_end);
      for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '\r') require(i > 0 && line[i - 1] == '\n');
      require(expected.compare(at, line.size(), line) == 0 && at + line.size() <= expected.size());
      at += line.size();
      if (at == expected.size()) {
        require(!line.empty());
        ended_without_line_end = true;
        continue;
      }
      require(expected[at] == '\r');
      ++at;
      if (at < expected.size() && expected[at] == '\n') ++at;
    }
    require(at == expected.size());
    // The end stays the end.
    require(!reader.next(&line));
  }

  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return 0;
  }
  {
    const std::unique_ptr<siftone::ByteSource> source = siftone::source_for_descriptor(fd);
    siftone::LineReader reader(*source, block, siftone::TextMode::kLinux);
    size_t at = 0;
    bool ended_without_line_end = false;
    std::string_view line;
    while (reader.next(&line)) {
      char padded[siftone::kPadded];
      siftone::copy_padded(padded, line.data());
      require(!ended_without_line_end);
      require(line.find('\n') == std::string_view::npos);
      require(whole.substr(at, line.size()) == line);
      at += line.size();
      if (at == whole.size()) {
        require(!line.empty());
        ended_without_line_end = true;
        continue;
      }
      if (whole[at] == '\r') {
        require(at + 1 < whole.size() && whole[at + 1] == '\n');
        at += 2;
      } else {
        require(whole[at] == '\n' && (line.empty() || line.back() != '\r'));
        ++at;
      }
    }
    require(at == whole.size());
    require(!reader.next(&line));
  }
  close(fd);
  return 0;
}
