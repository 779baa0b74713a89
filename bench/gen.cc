// Writes the benchmark inputs, the same bytes on every run (fixed seeds, no
// downloads):
//   names  2,000,000 sorted lines of 20 to 90 characters, CR LF; about 30 %
//          of the distinct lines repeated 1 to 5 times in a row; some lines
//          end in blanks; a few hold the word "hotel".
//   wide   200,000 sorted lines of 500 to 2,000 characters, grouped the
//          same way; half of the repeats differ only after column 100.
//   short  10,000,000 lines of 1 to 8 characters, grouped.
//   adversarial  5 lines of 1,000,000 "a": searched for words of 100,000
//          characters, where a search that compares the whole word at
//          every candidate position costs length times length.
//
// Usage: siftone_bench_gen names|wide|short|adversarial FILE
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from lo to hi, both included.
  int between(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  uint64_t state_;
};

class Output {
 public:
  explicit Output(const char* path) : file_(std::fopen(path, "wb")) {
    if (file_ == nullptr) {
      std::perror(path);
      std::exit(1);
    }
  }
  ~Output() {
    if (std::fclose(file_) != 0) {
      std::perror("close");
      std::exit(1);
    }
  }
  void line(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
        std::fwrite("\r\n", 1, 2, file_) != 2) {
      std::perror("write");
      std::exit(1);
    }
  }

 private:
  std::FILE* file_;
};

const char* const kSyllables[] = {"an",  "ber", "cor", "dal", "el",  "fin", "gar", "hol",
                                  "is",  "jon", "kel", "lin", "mar", "nor", "ol",  "per",
                                  "qua", "ros", "sta", "tor", "ul",  "ven", "wil", "xan",
                                  "yor", "zel", "ba",  "ce",  "di",  "fo",  "gu",  "ha"};
const char* const kWords[] = {"street", "road",  "lane",   "avenue", "hotel",  "park",
                              "square", "court", "garden", "hill",   "bridge", "mill",
                              "house",  "farm",  "market", "church", "castle", "dock"};

std::string name(Random& random, bool capital) {
  std::string text;
  int parts = random.between(1, 4);
  for (int i = 0; i < parts; ++i) text += kSyllables[random.between(0, 31)];
  if (capital) text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Words until the text holds `length` characters; never ends in a blank.
std::string words(Random& random, std::string text, size_t length, int hotel_percent) {
  while (text.size() < length) {
    text += ' ';
    int pick = random.between(0, 9);
    if (pick < 4) {
      text += name(random, pick == 0);
    } else if (pick < 6) {
      text += std::to_string(random.between(1, 9999));
    } else {
      const char* word = kWords[random.between(0, 17)];
      if (std::strcmp(word, "hotel") == 0 && !random.chance(hotel_percent)) word = "inn";
      text += word;
    }
  }
  text.resize(length);
  while (!text.empty() && text.back() == ' ') text.back() = 'x';
  return text;
}

std::string blanks(Random& random, int percent) {
  return random.chance(percent) ? std::string(static_cast<size_t>(random.between(1, 3)), ' ')
                                : std::string();
}

// Writes sorted distinct lines, each followed, 30 times in 100, by 1 to 5
// repeats made by `repeat`, until `total` lines are written.
template <typename Repeat>
void write_grouped(Output& out, std::vector<std::string>& distinct, size_t total, Random& random,
                   Repeat repeat) {
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  size_t written = 0;
  for (const std::string& line : distinct) {
    if (written == total) break;
    out.line(line + blanks(random, 8));
    ++written;
    if (!random.chance(30)) continue;
    for (int copies = random.between(1, 5); copies > 0 && written < total; --copies) {
      out.line(repeat(line));
      ++written;
    }
  }
  if (written != total) {
    std::fprintf(stderr, "too few distinct lines: %zu of %zu\n", written, total);
    std::exit(1);
  }
}

void names(const char* path) {
  constexpr size_t kLines = 2000000;
  Random random(20260101);
  std::vector<std::string> distinct;
  distinct.reserve(kLines * 6 / 10);
  while (distinct.size() < kLines * 6 / 10) {
    std::string start = name(random, true) + ", " + name(random, true);
    size_t length = static_cast<size_t>(random.between(20, 90));
    distinct.push_back(words(random, start, length, 15));
  }
  Output out(path);
  write_grouped(out, distinct, kLines, random,
                [&](const std::string& line) { return line + blanks(random, 20); });
}

void wide(const char* path) {
  constexpr size_t kLines = 200000;
  Random random(20260202);
  std::vector<std::string> distinct;
  while (distinct.size() < kLines * 6 / 10) {
    std::string start = name(random, true) + ", " + name(random, true);
    size_t length = static_cast<size_t>(random.between(500, 2000));
    distinct.push_back(words(random, start, length, 15));
  }
  Output out(path);
  write_grouped(out, distinct, kLines, random, [&](const std::string& line) {
    if (!random.chance(50)) return line + blanks(random, 20);
    // The same first 100 columns; something different after them.
    std::string changed = line;
    size_t at = static_cast<size_t>(random.between(100, static_cast<int>(changed.size()) - 1));
    changed[at] = changed[at] == 'q' ? 'z' : 'q';
    return changed;
  });
}

void short_lines(const char* path) {
  constexpr size_t kLines = 10000000;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  Random random(20260303);
  Output out(path);
  std::string line;
  size_t written = 0;
  while (written < kLines) {
    line.assign(static_cast<size_t>(random.between(1, 8)), ' ');
    for (char& c : line) c = kLetters[random.between(0, 35)];
    out.line(line);
    ++written;
    if (!random.chance(30)) continue;
    for (int copies = random.between(1, 5); copies > 0 && written < kLines; --copies) {
      out.line(line);
      ++written;
    }
  }
}

void adversarial(const char* path) {
  Output out(path);
  const std::string line(1000000, 'a');
  for (int i = 0; i < 5; ++i) out.line(line);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s names|wide|short|adversarial FILE\n", argv[0]);
    return 2;
  }
  std::string_view kind = argv[1];
  if (kind == "names") {
    names(argv[2]);
  } else if (kind == "wide") {
    wide(argv[2]);
  } else if (kind == "short") {
    short_lines(argv[2]);
  } else if (kind == "adversarial") {
    adversarial(argv[2]);
  } else {
    std::fprintf(stderr, "unknown input: %s\n", argv[1]);
    return 2;
  }
  return 0;
}
