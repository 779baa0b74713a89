// Test doubles of the platform layer for the unit tests: a console that
// captures what it would show, and a keyboard that plays scripted keys.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace siftone::testing {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "siftone-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Keeps every byte the console writes.
class StringSink final : public ConsoleSink {
 public:
  explicit StringSink(bool terminal = false) : terminal_(terminal) {}
  bool write(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  bool is_terminal() const override { return terminal_; }
  bool in_foreground() const override { return foreground_; }
  const std::string& bytes() const { return bytes_; }
  // The program's job goes to the background (false) or comes back.
  void set_foreground(bool foreground) { foreground_ = foreground; }

 private:
  bool terminal_;
  bool foreground_ = true;
  std::string bytes_;
};

// `lines` lines of 0 to `longest` characters, mostly letters a to z, with
// one of the bytes of `odd_bytes` instead at the rate `odd` in 1000; each
// line ends with one of `ends`, picked at random. The same seed gives the
// same text.
inline std::string random_lines(uint64_t seed, int lines, int longest, int odd,
                                const std::string& odd_bytes,
                                const std::vector<std::string>& ends) {
  uint64_t state = seed;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  std::string bytes;
  for (int i = 0; i < lines; ++i) {
    int length = static_cast<int>(next() % static_cast<uint32_t>(longest + 1));
    for (int j = 0; j < length; ++j) {
      bytes += next() % 1000 < static_cast<uint32_t>(odd) ? odd_bytes[next() % odd_bytes.size()]
                                                          : static_cast<char>('a' + next() % 26);
    }
    bytes += ends[next() % ends.size()];
  }
  return bytes;
}

// A console (smart or plain) whose bytes are read back by text().
class CapturedConsole {
 public:
  explicit CapturedConsole(bool smart = false, int rows = 25, int columns = 80)
      : sink_(smart), console_(sink_, smart, rows, columns) {}
  // A terminal that takes no control sequence (TERM=dumb): plain lines.
  static constexpr struct DumbTerminal {
  } kDumbTerminal{};
  explicit CapturedConsole(DumbTerminal) : sink_(true), console_(sink_, false, 25, 80) {}
  Console& console() { return console_; }
  // Everything written so far, the buffer flushed first.
  std::string text() {
    console_.flush();
    return sink_.bytes();
  }

 private:
  StringSink sink_;
  Console console_;
};

// Plays a script: each poll or wait takes the next entry. A key entry is a
// key; kNothing is a poll that finds no key (a wait skips it); the script's
// end, or kEndOfKeys, is the end of the keys; kSignal reports a signal to
// a wait, kResumed a stop and a continue in the foreground during it.
class ScriptedKeyboard final : public Keyboard {
 public:
  struct Entry {
    enum Kind { kKey, kNothing, kEndOfKeys, kSignal, kResumed } kind = kKey;
    Key key{};
  };
  static Entry key(char c) { return {Entry::kKey, Key::plain(c)}; }
  static Entry extended(char scan) { return {Entry::kKey, Key::extended(scan)}; }
  static Entry nothing() { return {Entry::kNothing, {}}; }
  static Entry end_of_keys() { return {Entry::kEndOfKeys, {}}; }
  static Entry signal() { return {Entry::kSignal, {}}; }
  static Entry resumed() { return {Entry::kResumed, {}}; }

  explicit ScriptedKeyboard(std::vector<Entry> script, bool terminal = false)
      : script_(std::move(script)), terminal_(terminal) {}

  bool is_terminal() const override { return terminal_; }
  Key poll() override {
    ++polls_;
    if (next_ >= script_.size()) return Key{};
    const Entry& entry = script_[next_];
    if (entry.kind != Entry::kKey && entry.kind != Entry::kNothing) return Key{};
    ++next_;
    return entry.kind == Entry::kKey ? entry.key : Key{};
  }
  WaitResult wait(Key* key) override {
    ++waits_;
    while (next_ < script_.size()) {
      const Entry& entry = script_[next_++];
      switch (entry.kind) {
        case Entry::kKey: *key = entry.key; return WaitResult::kKey;
        case Entry::kNothing: continue;
        case Entry::kEndOfKeys: return WaitResult::kEndOfKeys;
        case Entry::kSignal: return WaitResult::kSignal;
        case Entry::kResumed: return WaitResult::kResumed;
      }
    }
    return WaitResult::kEndOfKeys;
  }
  void discard_typeahead() override { ++discards_; }

  int polls() const { return polls_; }
  int waits() const { return waits_; }
  int discards() const { return discards_; }
  // The entries not taken yet.
  size_t left() const { return script_.size() - next_; }

 private:
  std::vector<Entry> script_;
  bool terminal_;
  size_t next_ = 0;
  int polls_ = 0, waits_ = 0, discards_ = 0;
};

}  // namespace siftone::testing
