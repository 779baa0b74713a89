// Opening the input: file 1 opened by name or taken on a descriptor
// (standard input), and whether a path names an existing file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace siftone {

// True when the path opens for reading and is not a directory. Never
// waits (a FIFO is opened without blocking).
bool file_exists(const std::string& path);

// True when the path names a directory.
bool is_directory(const std::string& path);

// File 1: the input file, open for reading.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False when the path cannot be opened for reading or is a directory.
  // Never waits: the wait for a FIFO's writer is the first read's.
  bool open(const std::string& path);
  // Reads from `fd` (standard input), which stays open when this closes.
  // False when it is not open or is a directory.
  bool use_descriptor(int fd);
  int fd() const { return fd_; }
  // True when `path` names this same file (same device and inode).
  bool is_same_file(const std::string& path) const;
  // True when this is a regular file and `fd` is open on it too.
  bool is_same_regular_file(int fd) const;
  bool is_regular() const { return fd_ >= 0 && regular_; }
  // A regular file's bytes from where the next read starts, at most
  // `size`, read without moving on; 0 for any other input (and for a read
  // that fails: the run's own read reports it).
  size_t peek(char* into, size_t size) const;
  // A regular file's size now; -1 for any other input.
  int64_t size() const;
  void close();

 private:
  bool take(int fd, bool owned);

  int fd_ = -1;
  bool owned_ = true;
  bool regular_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace siftone
