#pragma once
// What a person sees of a program's output on a terminal: the lines it
// leaves, and every piece of a line that it drew and then erased in place.
// It knows the carriage return, the line feed and erasing to the end of the
// line, all that the program writes; any other escape fails the test.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace downbook_test {

class Screen {
 public:
  explicit Screen(std::string_view output) {
    const std::u32string text = utf8::decode(output);
    std::u32string line;
    size_t cursor = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char32_t c = text[i];
      if (c == U'\r') {
        cursor = 0;
      } else if (c == U'\n') {
        lines_.push_back(utf8::encode(line));
        line.clear();
        cursor = 0;
      } else if (c == U'\x1b') {
        if (text.compare(i, 3, U"\x1b[K") != 0) {
          ADD_FAILURE() << "an escape other than erasing the line, at character " << i;
          return;
        }
        i += 2;
        if (cursor < line.size()) erased_.push_back(utf8::encode(line.substr(cursor)));
        line.resize(cursor);
      } else {
        if (cursor < line.size()) {
          line[cursor] = c;
        } else {
          line.push_back(c);
        }
        ++cursor;
      }
    }
    lines_.push_back(utf8::encode(line));
  }

  // In order; the cursor's line last.
  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<std::string>& erased() const { return erased_; }

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> erased_;
};

}  // namespace downbook_test
