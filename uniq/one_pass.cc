// uniq's one pass: the input read in order, a block of whole records at a
// time, each block decided and settled as a unit.
#include <cstring>
#include <memory>

#include "platform/byte_source.h"
#include "text/line_writer.h"
#include "uniq/output_lines.h"
#include "uniq/passes.h"
#include "uniq/unit_runs.h"

namespace siftone::uniq {

namespace {

// The bytes read at a time; a record longer than that takes more.
constexpr size_t kBlock = 256 * 1024;

// Before a read of a pipe or a terminal waits, the lines decided so far
// are written out, so that they come out as the input comes in.
class WriteOutWhenIdle final : public InputWait {
 public:
  explicit WriteOutWhenIdle(OutputFile& output) : output_(output) {}
  bool before_wait(int* key_fd, int* timeout_ms) override {
    *key_fd = -1;
    *timeout_ms = -1;
    return false;
  }
  void before_idle() override { output_.write_out(); }

 private:
  OutputFile& output_;
};

template <TextMode kText>
void pass(const UniqCommand& command, int input_fd, OutputFile& output) {
  constexpr char kEnd = line_end_byte(kText);
  const std::unique_ptr<ByteSource> source = source_for_descriptor(input_fd);
  WriteOutWhenIdle idle(output);
  source->set_wait(&idle);
  UnitRuns unit(kEnd);
  OutputLines<kText> out(output);
  Settler<OutputLines<kText>> settler(command, out);
  size_t capacity = kBlock;
  size_t held = 0;  // bytes of a record begun in the block before
  bool at_end = false;
  while (!at_end) {
    char* bytes = unit.room(capacity);
    // One read: a pipe gives what has come, and its records are decided at
    // once.
    const BlockRead read = source->read(bytes + held, capacity - held);
    at_end = read.size == 0;
    const size_t before = held;
    held += read.size;
    size_t whole = held;
    if (!at_end) {
      const void* end = memrchr(bytes + before, kEnd, read.size);
      if (end == nullptr) {  // no record ends yet: read on, in a larger block when full
        if (held == capacity) capacity *= 2;
        continue;
      }
      whole = static_cast<size_t>(static_cast<const char*>(end) - bytes) + 1;
    }
    unit.clear();
    unit.size = whole;
    decide_unit(command, unit);
    settler.take(unit);
    held -= whole;
    std::memmove(bytes, bytes + whole, held);
  }
  settler.finish();
}

}  // namespace

void one_pass(const UniqCommand& command, int input_fd, OutputFile& output) {
  if (command.zero_terminated) {
    pass<TextMode::kNul>(command, input_fd, output);
  } else {
    pass<TextMode::kLinux>(command, input_fd, output);
  }
}

}  // namespace siftone::uniq
