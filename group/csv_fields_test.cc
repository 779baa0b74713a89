#include "group/csv_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace siftone {
namespace {

// The key of fields first..first+count-1, the joint shown as "|" and a
// NUL in a value as "0" for reading.
std::string key_of(std::string_view line, int64_t first, int64_t count, char separator = ',',
                   bool* unclosed = nullptr) {
  std::vector<char> key;
  bool open = false;
  const size_t size = append_csv_fields(line, first, count, separator, false, key, 0, &open);
  if (unclosed != nullptr) *unclosed = open;
  std::string shown;
  for (size_t i = 0; i < size; ++i) {
    if (key[i] == '\0' && i + 1 < size && key[i + 1] == '\0') {
      shown += '|';
      ++i;
    } else if (key[i] == '\0' && i + 1 < size && key[i + 1] == '\1') {
      shown += '0';
      ++i;
    } else {
      shown += key[i];
    }
  }
  return shown;
}

TEST(CsvFields, ValuesWithoutTheirQuotes) {
  struct Case {
    std::string_view line;
    int64_t first, count;
    std::string_view key;
    bool unclosed;
  };
  const Case cases[] = {
      {"a,b,c", 2, 1, "b", false},
      {"a,b,c", 1, 1, "a", false},
      {"a,b,c", 3, 1, "c", false},  // the last field
      {"a,b,c", 1, 3, "a|b|c", false},
      {"a,b,c", 2, INT32_MAX, "b|c", false},  // f- to the last
      {"\"Smith, Jane\",42", 1, 1, "Smith, Jane", false},
      {"\"Smith, Jane\",42", 2, 1, "42", false},
      {"x,\"say \"\"hi\"\"\",y", 2, 1, "say \"hi\"", false},  // "" is one quote
      {"\"\"\"\",z", 1, 1, "\"", false},
      {"\"\",z", 1, 2, "|z", false},  // an empty quoted field
      {",,", 1, 3, "||", false},      // empty fields
      {",,", 2, 1, "", false},
      {"a", 2, 1, "", false},     // fewer fields: none of them
      {"a,", 1, 2, "a|", false},  // the second field is there, empty
      {"a", 1, 2, "a", false},
      {"", 1, 1, "", false},
      {"ab\"c,d", 1, 1, "ab\"c", false},    // a quote inside an unquoted field
      {"\"ab\"cd,e", 1, 1, "abcd", false},  // after the closing quote
      {"\"ab,cd", 1, 1, "ab,cd", true},     // never closes: to the end
      {"x,\"ab,cd", 2, 1, "ab,cd", true},
      {"x,\"ab,cd", 1, 1, "x", false},  // the open quote lies past the key
      {"\"a\"\"", 1, 1, "a\"", true},
      {"a,b\r", 2, 1, "b", false},  // CR LF read as Linux text
      {"a,\"b\"\r", 2, 1, "b", false},
      {std::string_view("a\0b,c", 5), 1, 1, "a0b", false},
      {"a,b,c", 0, 2, "a", false},  // a range from field 0: the part inside
      {"a,b,c", 4, 1, "", false},
  };
  for (const Case& c : cases) {
    bool unclosed = false;
    EXPECT_EQ(key_of(c.line, c.first, c.count, ',', &unclosed), c.key) << c.line;
    EXPECT_EQ(unclosed, c.unclosed) << c.line;
  }
}

TEST(CsvFields, SeparatorsInsideQuotesKeepTheFieldsApart) {
  // "a,b",c and a,"b,c" hold the same bytes once unquoted: two keys.
  EXPECT_NE(key_of("\"a,b\",c", 1, 2), key_of("a,\"b,c\"", 1, 2));
  // "x" and x are one key.
  EXPECT_EQ(key_of("\"x\",1", 1, 1), key_of("x,2", 1, 1));
  // A NUL in a value never reads as the joint.
  EXPECT_NE(key_of(std::string_view("a\0,b", 4), 1, 2), key_of(std::string_view("a,\0b", 4), 1, 2));
}

TEST(CsvFields, OtherSeparatorsAndJointBefore) {
  EXPECT_EQ(key_of("\"a;b\";c", 1, 1, ';'), "a;b");
  EXPECT_EQ(key_of("a,b;c", 2, 1, ';'), "c");
  std::vector<char> key(4, 'k');
  bool unclosed = false;
  size_t size = append_csv_fields("p,q", 2, 1, ',', true, key, 1, &unclosed);
  EXPECT_EQ(std::string(key.data(), size), std::string("k\0\0q", 4));
}

}  // namespace
}  // namespace siftone
