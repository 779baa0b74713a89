// A console text that knows which of its bytes came from outside the
// program: file names, words of the command line, keys typed. The console
// shows those bytes on a terminal in a printable form (see
// Console::outside_text); everywhere else every byte is kept as it is.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace siftone {

class Message {
 public:
  Message() = default;
  // The program's own text.
  Message(std::string_view own) { this->own(own); }
  Message(const std::string& own) { this->own(own); }
  Message(const char* own) { this->own(own); }

  // Appends the program's own text.
  Message& own(std::string_view text) {
    bytes_.append(text);
    return *this;
  }
  // Appends a text from outside the program.
  Message& outside(std::string_view text) {
    if (!text.empty()) {
      outside_.emplace_back(bytes_.size(), bytes_.size() + text.size());
      bytes_.append(text);
    }
    return *this;
  }

  // Appends another message, its pieces from outside still marked.
  Message& append(const Message& other) {
    const size_t at = bytes_.size();
    for (const auto& [begin, end] : other.outside_) outside_.emplace_back(at + begin, at + end);
    bytes_.append(other.bytes_);
    return *this;
  }

  // Every byte, as it is.
  const std::string& bytes() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }

  // Calls piece(text, from_outside) for each piece, in order.
  template <class Piece>
  void for_each_piece(Piece piece) const {
    const std::string_view all(bytes_);
    size_t at = 0;
    for (const auto& [begin, end] : outside_) {
      if (begin > at) piece(all.substr(at, begin - at), false);
      piece(all.substr(begin, end - begin), true);
      at = end;
    }
    if (at < all.size()) piece(all.substr(at), false);
  }

  friend bool operator==(const Message& message, std::string_view text) {
    return message.bytes_ == text;
  }
  friend std::ostream& operator<<(std::ostream& out, const Message& message) {
    return out << message.bytes_;
  }

 private:
  std::string bytes_;
  std::vector<std::pair<size_t, size_t>> outside_;  // [begin, end) of each outside piece
};

}  // namespace siftone
