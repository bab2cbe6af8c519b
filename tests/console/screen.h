#pragma once
// What a person sees of a program's output on a terminal: the lines it
// leaves, and every piece of a line that it drew and then erased in place.
// It knows the carriage return, the line feed and erasing to the end of the
// line, all that the program writes, and what wine's console adds when it
// draws the program's console on a terminal: moving the cursor forward, and
// hiding and showing it. Any other escape fails the test.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace downbook_test {

class Screen {
  static bool is_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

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
        // ESC [, parameters, one final letter.
        size_t end = i + 2;
        while (end < text.size() && !is_letter(text[end])) ++end;
        if (text.compare(i, 2, U"\x1b[") != 0 || end == text.size()) {
          ADD_FAILURE() << "an unfinished escape at character " << i;
          return;
        }
        const std::u32string parameters = text.substr(i + 2, end - i - 2);
        const char32_t final = text[end];
        i = end;
        if (final == U'K' && parameters.empty()) {
          if (cursor < line.size()) erased_.push_back(utf8::encode(line.substr(cursor)));
          line.resize(cursor);
        } else if (final == U'C') {
          cursor += parameters.empty() ? 1 : std::stoul(utf8::encode(parameters));
          if (line.size() < cursor) line.resize(cursor, U' ');
        } else if (!((final == U'h' || final == U'l') && parameters == U"?25")) {
          ADD_FAILURE() << "an escape the program does not write, at character " << i;
          return;
        }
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
