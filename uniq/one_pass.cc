// uniq's one pass: the input read in order, a block of whole records at a
// time, each block decided and settled as a unit.
#include <cstring>
#include <memory>

#include "platform/byte_source.h"
#include "platform/streams.h"
#include "uniq/output_lines.h"
#include "uniq/passes.h"
#include "uniq/unit_runs.h"

namespace siftone::uniq {

namespace {

// The bytes read at a time; a record longer than that takes more.
constexpr size_t kBlock = 256 * 1024;

template <TextMode kText>
void pass(const UniqCommand& command, int input_fd, OutputFile& output) {
  constexpr char kEnd = line_end_byte(kText);
  const std::unique_ptr<ByteSource> source = source_for_descriptor(input_fd);
  ask_pipe_size(input_fd);
  UnitRuns unit(kEnd);
  OutputLines<kText> out(output);
  Settler<OutputLines<kText>> settler(command, out);
  size_t capacity = kBlock;
  size_t held = 0;  // bytes of a record begun in the block before
  bool at_end = false;
  while (!at_end) {
    char* bytes = unit.room(capacity);
    // Reads until the block is full or the input ends.
    while (held < capacity) {
      const BlockRead read = source->read(bytes + held, capacity - held);
      if (read.size == 0) {
        at_end = true;
        break;
      }
      held += read.size;
    }
    size_t whole = held;
    if (!at_end) {
      const void* end = memrchr(bytes, kEnd, held);
      if (end == nullptr) {  // one record fills the block: a larger block
        capacity *= 2;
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
