#include "platform/output_channel.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/fatal_error.h"
#include "platform/file_failure.h"
#include "platform/signals.h"

namespace siftone {

OutputChannel::OutputChannel() = default;

OutputChannel::~OutputChannel() { drop(); }

void OutputChannel::open(const std::string& path, Mode mode, bool end_is_read) {
  mode_ = mode;
  try {
    out_ = open_output(path, mode_ == Mode::kAppend, end_is_read);
  } catch (const FatalError&) {
    failed_ = true;
    throw;
  }
}

void OutputChannel::use_descriptor(int fd) {
  mode_ = Mode::kAppend;
  out_ = output_on_descriptor(fd);
}

void OutputChannel::commit() {
  if (out_.fd < 0) return;
  if (mode_ == Mode::kFromStart && out_.named_regular) {
    try {
      empty_output(out_);
    } catch (const FatalError&) {
      failed_ = true;
      throw;
    }
  }
}

// An appended file is looked at as it is now, not as it was at the open:
// another writer may have added to it meanwhile.
void OutputChannel::begin_writes(std::optional<char> end_mark, size_t reach) {
  if (!out_.named_regular) return;
  try {
    if (mode_ == Mode::kAppend && end_mark) {
      // Under the exclusive lock from the look to the cut: no other run
      // adds a line in between.
      const FileLock lock(out_.fd, true);
      const OutputEnd end = read_output_end(out_, reach);
      if (const void* mark = std::memchr(end.bytes, *end_mark, end.size))
        cut_output(out_, end.file_size, end.from + (static_cast<const char*>(mark) - end.bytes));
    }
    size_at_first_write_ = output_size(out_);
  } catch (const FatalError&) {
    failed_ = true;
    throw;
  }
}

void OutputChannel::fail_write(int error, uint64_t written, uint64_t whole) {
  failed_ = true;
  // The reader of standard output went away (| head): the run ends as a
  // filter killed by SIGPIPE does, the lines written staying written.
  if (error == EPIPE && out_.standard_output) throw signals::Interrupted{SIGPIPE};
  if (out_.named_regular)
    cut_torn_end(out_, size_at_first_write_ + static_cast<off_t>(written),
                 size_at_first_write_ + static_cast<off_t>(whole));
  fail_file_step(error, location::kWriteOutput);
}

bool OutputChannel::write_behind(size_t buffer_size) {
  if (behind_ || out_.fd < 0 || !out_.regular) return behind_ != nullptr;
  behind_ = WriteBehind::start(*out_.sink, buffer_size);
  return behind_ != nullptr;
}

void OutputChannel::close() {
  behind_ = nullptr;
  if (out_.fd >= 0 && out_.sink) out_.sink->release_room();
  try {
    close_output(out_);
  } catch (const FatalError&) {
    failed_ = true;
    throw;
  }
}

void OutputChannel::drop() {
  behind_ = nullptr;
  if (out_.fd >= 0 && out_.sink) out_.sink->release_room();
  drop_output(out_);
}

}  // namespace siftone
