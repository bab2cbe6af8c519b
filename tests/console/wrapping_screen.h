#pragma once
// What a terminal of a given width shows of a program's output: a line longer
// than the width wraps onto the next row, and when the terminal is made
// narrower or wider the lines it holds are wrapped anew, the cursor staying
// after the same character, as most terminals of today do. It knows what the
// program writes on POSIX: the carriage return, the line feed, erasing to the
// end of the line and moving the cursor up. Any other escape fails the test.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/unicode.h"
#include "text/utf8.h"

namespace downbook_test {

class WrappingScreen {
  // One row: a character in each column it starts, 0 in the second column of a wide one.
  struct Row {
    std::u32string cells;
    bool wraps = false;  // the line goes on in the next row
  };

 public:
  explicit WrappingScreen(std::size_t columns) : columns_(columns) {}

  void write(std::string_view output) {
    const std::u32string text = utf8::decode(output);
    for (size_t i = 0; i < text.size(); ++i) {
      const char32_t c = text[i];
      if (c == U'\r') {
        column_ = 0;
      } else if (c == U'\n') {
        down();
      } else if (c == U'\x1b') {
        size_t end = i + 2;
        while (end < text.size() && !(text[end] >= U'@' && text[end] <= U'~')) ++end;
        if (text.compare(i, 2, U"\x1b[") != 0 || end == text.size()) {
          ADD_FAILURE() << "an unfinished escape at character " << i;
          return;
        }
        const std::u32string parameters = text.substr(i + 2, end - i - 2);
        const char32_t final = text[end];
        i = end;
        if (final == U'K' && parameters.empty()) {
          Row& row = rows_[row_];
          if (column_ < row.cells.size()) row.cells.resize(column_);
          if (column_ < columns_) row.wraps = false;
        } else if (final == U'A') {
          const size_t count = parameters.empty() ? 1 : std::stoul(utf8::encode(parameters));
          row_ -= std::min(row_, count);
          column_ = std::min(column_, columns_ - 1);
        } else {
          ADD_FAILURE() << "an escape the program does not write, at character " << i;
          return;
        }
      } else {
        put(c);
      }
    }
  }

  // The lines it holds wrapped anew for a terminal `columns` wide.
  void resize(std::size_t columns) {
    std::vector<std::u32string> lines;
    size_t cursor_line = 0;
    size_t cursor_offset = 0;  // in columns, from the line's start
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (i == 0 || !rows_[i - 1].wraps) lines.emplace_back();
      if (i == row_) {
        cursor_line = lines.size() - 1;
        cursor_offset = lines.back().size() + column_;
      }
      lines.back() += rows_[i].cells;
    }
    columns_ = columns;
    rows_.assign(1, Row());
    row_ = 0;
    column_ = 0;
    for (size_t line = 0; line < lines.size(); ++line) {
      if (line > 0) {
        down();
        column_ = 0;
      }
      std::u32string_view cells = lines[line];
      for (size_t at = 0; at < cells.size(); ++at) {
        if (line == cursor_line && at == cursor_offset) place_cursor();
        if (cells[at] != 0) put(cells[at]);
      }
      if (line == cursor_line && cursor_offset >= cells.size()) {
        for (size_t gap = cells.size(); gap < cursor_offset; ++gap) advance();
        place_cursor();
      }
    }
    row_ = cursor_row_;
    column_ = cursor_column_;
  }

  // The lines shown, each row of a wrapped one joined to the next, top to bottom.
  std::vector<std::string> lines() const {
    std::vector<std::string> lines;
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (i == 0 || !rows_[i - 1].wraps) lines.emplace_back();
      for (char32_t c : rows_[i].cells) {
        if (c != 0) utf8::append(lines.back(), c);
      }
    }
    return lines;
  }

 private:
  void down() {
    if (++row_ == rows_.size()) rows_.emplace_back();
  }

  // A character at the cursor, on the next row when it does not fit on this one.
  void put(char32_t c) {
    const size_t width = unicode::columns(c);
    if (column_ + width > columns_) {
      rows_[row_].wraps = true;
      down();
      column_ = 0;
    }
    std::u32string& cells = rows_[row_].cells;
    if (cells.size() < column_ + width) cells.resize(column_ + width, U' ');
    cells[column_] = c;
    if (width == 2) cells[column_ + 1] = 0;
    column_ += width;
  }

  // A column passed over without a character, as the cursor standing past a line's end.
  void advance() {
    if (column_ == columns_) {
      rows_[row_].wraps = true;
      down();
      column_ = 0;
    }
    ++column_;
  }

  void place_cursor() {
    cursor_row_ = row_;
    cursor_column_ = column_;
  }

  size_t columns_;
  std::vector<Row> rows_{1};
  size_t row_ = 0;
  size_t column_ = 0;  // the columns width: past the last column, the next character wraps
  size_t cursor_row_ = 0, cursor_column_ = 0;  // where resize() puts the cursor
};

}  // namespace downbook_test
