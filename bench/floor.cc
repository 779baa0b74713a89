// Floors for the benchmark: programs that do only the part of a job that
// no way of doing it can skip, on the same cores, so that a time within a
// few percent of theirs is as fast as the job can go there.
//
//   siftone_floor pipe [OUT BYTES] < stream
//       reads standard input to its end as SIFTONE reads a pipe (the pipe
//       asked to hold 1 MiB, reads of 256 KiB): a filter of a pipe
//       receives every byte at least; with OUT, a second thread writes the
//       first BYTES bytes read (BYTES: the size of the job's output) to
//       OUT as they come, beside the reading.
//   siftone_floor copy THREADS IN OUT BYTES
//       reads all of IN and writes its first BYTES bytes to OUT (BYTES:
//       the size of the job's output), with THREADS threads, each reading
//       and writing its own stretches of 256 KiB by offset: the kernel's
//       part of a filter that reads IN and writes that much, spread over
//       the threads, and no look at a byte.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kUnit = 256 * 1024;

int pipe_floor(const char* out_path, int64_t bytes) {
#ifdef F_SETPIPE_SZ
  fcntl(0, F_SETPIPE_SZ, 1 << 20);
#endif
  const int out = out_path != nullptr ? open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
  if (out_path != nullptr && out < 0) {
    perror("open");
    return 1;
  }
  // A ring of buffers: the reader fills them in turn, the writer empties
  // them in the same order.
  constexpr size_t kRing = 8;
  std::vector<std::vector<char>> ring(kRing, std::vector<char>(kUnit));
  std::vector<size_t> sizes(kRing);
  std::atomic<uint64_t> filled{0}, written{0};
  std::atomic<bool> done{false}, failed{false};
  std::thread writer;
  if (out >= 0) {
    writer = std::thread([&] {
      int64_t left = bytes;
      for (uint64_t i = 0;; ++i) {
        while (filled.load(std::memory_order_acquire) <= i) {
          if (done.load(std::memory_order_acquire) && filled.load() <= i) return;
          std::this_thread::yield();
        }
        const size_t n = std::min<int64_t>(left, static_cast<int64_t>(sizes[i % kRing]));
        if (n > 0 && write(out, ring[i % kRing].data(), n) != static_cast<ssize_t>(n))
          failed = true;
        left -= static_cast<int64_t>(n);
        written.store(i + 1, std::memory_order_release);
      }
    });
  }
  int status = 0;
  for (uint64_t i = 0;; ++i) {
    if (out >= 0)
      while (i >= written.load(std::memory_order_acquire) + kRing) std::this_thread::yield();
    const ssize_t n = read(0, ring[i % kRing].data(), kUnit);
    if (n <= 0) {
      if (n < 0) {
        perror("read");
        status = 1;
      }
      break;
    }
    sizes[i % kRing] = static_cast<size_t>(n);
    filled.store(i + 1, std::memory_order_release);
  }
  done = true;
  if (writer.joinable()) writer.join();
  if (out >= 0 && (close(out) != 0 || failed)) {
    perror("write");
    status = 1;
  }
  return status;
}

int copy_floor(int threads, const char* in_path, const char* out_path, off_t bytes) {
  const int in = open(in_path, O_RDONLY);
  const int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    perror("open");
    return 1;
  }
  const off_t size = lseek(in, 0, SEEK_END);
  std::atomic<off_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    std::vector<char> buffer(kUnit);
    for (;;) {
      const off_t at = next.fetch_add(static_cast<off_t>(kUnit));
      if (at >= size) return;
      const ssize_t n = pread(in, buffer.data(), kUnit, at);
      if (n <= 0) {
        failed = true;
        return;
      }
      const ssize_t kept = at >= bytes ? 0 : std::min<ssize_t>(n, static_cast<ssize_t>(bytes - at));
      if (kept > 0 && pwrite(out, buffer.data(), static_cast<size_t>(kept), at) != kept) {
        failed = true;
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  close(in);
  if (close(out) != 0 || failed) {
    perror("copy");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string job = argc > 1 ? argv[1] : "";
  if (job == "pipe" && argc == 2) return pipe_floor(nullptr, 0);
  if (job == "pipe" && argc == 4) return pipe_floor(argv[2], std::atoll(argv[3]));
  if (job == "copy" && argc == 6)
    return copy_floor(std::max(1, std::atoi(argv[2])), argv[3], argv[4],
                      static_cast<off_t>(std::atoll(argv[5])));
  std::fprintf(stderr,
               "usage: siftone_floor pipe [OUT BYTES] < stream\n"
               "       siftone_floor copy THREADS IN OUT BYTES\n");
  return 2;
}
