#include "text/line_writer.h"

#include <cstring>
#include <optional>

#include "platform/file_failure.h"

namespace siftone {

namespace {

// Bytes of the output buffer past its capacity: room for a padded line.
constexpr size_t kOutputRoom = 32;
// The longer of the two line ends: a line that fits the buffer with it is
// written through the buffer.
constexpr size_t kLongestLineEnd = written_line_end(TextMode::kDos).size();

}  // namespace

OutputFile::OutputFile(OutputChannel& channel, TextMode text)
    : channel_(channel), buffer_(kBufferSize + kOutputRoom), text_(text) {}

OutputFile::~OutputFile() { abandon(); }

// DOS text asks for the cut at the first end-of-file mark within the
// appended file's last bytes.
void OutputFile::before_first_write() {
  written_ = true;
  channel_.begin_writes(
      text_ == TextMode::kDos ? std::optional<char>(kEndOfFileMark) : std::nullopt,
      kEndOfFileMarkReach);
}

void OutputFile::wrote(const char* data, size_t size, Piece piece, BytesWritten done) {
  const uint64_t before = written_size_;
  written_size_ += done.size;
  if (done.error == 0) {
    if (done.size == size && piece != Piece::kLineBytes) whole_size_ = written_size_;
    return;
  }
  // Buffers start at a line start; the bytes of one long line hold no
  // line end.
  if (piece == Piece::kLines) whole_size_ = before + whole_lines_size(data, done.size, text_);
  channel_.fail_write(done.error, written_size_, whole_size_);
}

size_t OutputFile::write_some(const char* data, size_t size, Piece piece) {
  if (!written_) before_first_write();
  if (channel_.pipe() && piece == Piece::kLines) return write_records(data, size);
  const BytesWritten done = channel_.write(data, size);
  wrote(data, size, piece, done);
  return done.size;
}

// Whole lines to a pipe or FIFO: each write holds whole records by the
// text mode's rule, at most the pipe's atomic size of them, so that
// another writer of the pipe never splices its bytes into one; a record
// longer than that goes alone (the kernel may take it in several pieces).
size_t OutputFile::write_records(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const size_t rest = size - done;
    size_t piece =
        rest <= kPipeAtomicSize ? rest : whole_lines_size(data + done, kPipeAtomicSize, text_);
    if (piece == 0) {
      piece = first_line_end_size(data + done, rest, text_);
      if (piece == 0) piece = rest;
    }
    const BytesWritten written = channel_.write(data + done, piece);
    wrote(data + done, piece, Piece::kLines, written);
    done += written.size;
    if (written.size < piece) break;  // a terminating signal ended a wait
  }
  return done;
}

void OutputFile::write_all(const char* data, size_t size, Piece piece) {
  if (write_some(data, size, piece) < size) interrupted();
}

void OutputFile::flush() {
  if (fill_ == 0) return;
  if (channel_.writes_behind()) {
    hand_over();
    return;
  }
  const size_t size = fill_;
  fill_ = 0;  // a failed write loses what it held
  const size_t done = write_some(buffer_.data(), size, Piece::kLines);
  if (done < size) {
    // Cut short by a signal: the lines not written stay for the close.
    std::memmove(buffer_.data(), buffer_.data() + done, size - done);
    fill_ = size - done;
    interrupted();
  }
}

bool OutputFile::write_behind() {
  if (channel_.writes_behind()) return true;
  // Nothing is buffered yet (set-up writes no line): the buffers grow.
  const size_t capacity = fill_ == 0 ? 2 * kBufferSize : capacity_;
  if (!channel_.write_behind(capacity + kOutputRoom)) return false;
  if (capacity != capacity_) {
    capacity_ = capacity;
    buffer_.resize(capacity_ + kOutputRoom);
  }
  return true;
}

void OutputFile::settle_writes() {
  const WriteBehind::Settled settled = channel_.settle();
  if (settled.size > 0) wrote(settled.data, settled.size, Piece::kLines, settled.done);
}

void OutputFile::hand_over() {
  settle_writes();
  if (!written_) before_first_write();
  channel_.hand_over(buffer_, fill_);
  fill_ = 0;  // a failed write loses what it held
}

void OutputFile::write_long(std::string_view line) {
  flush();
  if (line.size() + kLongestLineEnd <= capacity_) {
    write_line(line);
    return;
  }
  settle();
  write_all(line.data(), line.size(), Piece::kLineBytes);
  const std::string_view end = written_line_end(text_);
  write_all(end.data(), end.size(), Piece::kLineEnd);
}

void OutputFile::write_prefixed_long(std::string_view prefix, std::string_view line) {
  if (prefix.empty()) {
    write_line(line);
    return;
  }
  flush();
  if (prefix.size() + line.size() + kLongestLineEnd <= capacity_) {
    copy_bytes(buffer_.data() + fill_, prefix.data(), prefix.size());
    fill_ += prefix.size();
    write_line(line);
    return;
  }
  settle();
  write_all(prefix.data(), prefix.size(), Piece::kLineBytes);
  write_all(line.data(), line.size(), Piece::kLineBytes);
  const std::string_view end = written_line_end(text_);
  write_all(end.data(), end.size(), Piece::kLineEnd);
}

void OutputFile::write_lines(char* data, size_t size, size_t room) {
  if (size == 0) return;
  if (!channel_.regular()) {
    // Through the buffer, or after its lines when they do not fit: a pipe
    // or FIFO takes them in pieces of whole records (write_records).
    if (fill_ + size <= capacity_) {
      copy_bytes(buffer_.data() + fill_, data, size);
      fill_ += size;
      return;
    }
    flush();
    write_all(data, size, Piece::kLines);
    return;
  }
  // The write in flight comes first, and so does its failure.
  settle();
  if (fill_ > room) {
    flush();
    settle();
  }
  char* from = data - fill_;
  if (fill_ > 0) copy_bytes(from, buffer_.data(), fill_);
  const size_t all = fill_ + size;
  fill_ = 0;  // a failed write loses what it held
  write_all(from, all, Piece::kLines);
}

void OutputFile::close() {
  if (!channel_.is_open()) return;
  if (channel_.failed()) {  // nothing more can be written
    abandon();
    return;
  }
  try {
    flush();
    settle();
  } catch (...) {
    abandon();
    throw;
  }
  channel_.close();
}

void OutputFile::abandon() {
  fill_ = 0;
  channel_.drop();
}

}  // namespace siftone
