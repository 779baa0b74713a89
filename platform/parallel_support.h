// What a parallel pass needs of the system: how many processors it may
// use, threads that never take a signal, and whether standard input's
// bytes are keys taken one per record.
#pragma once

#include <functional>
#include <thread>

namespace siftone {

// The processors this process may run on (at least 1).
int usable_processors();

// A thread running `body` with every signal blocked, so that a signal
// always reaches the thread that waits for it. Throws std::system_error
// when no thread can be started.
std::thread start_thread_without_signals(std::function<void()> body);

// The descriptor is a pipe or a FIFO.
bool is_pipe(int fd);

}  // namespace siftone
