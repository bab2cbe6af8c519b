#include "terminal/console_lines.h"

#include <mutex>

#include "terminal/terminal.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace console_lines {
namespace {

// The console's one lock, and the status line it keeps below the lines.
struct Console {
  std::mutex lock;
  std::string status;  // empty: none shown
  std::size_t status_width = 0;  // the console's width when it was drawn
};

Console& console() {
  static Console shared;
  return shared;
}

// Taken for a console whose width cannot be told.
constexpr std::size_t usual_width = 80;

std::size_t console_width() {
  const std::size_t width = terminal::columns();
  return width == 0 ? usual_width : width;
}

// Text written with the status line taken away first and drawn again after, in one piece.
void put(std::string_view text) {
  Console& shared = console();
  std::lock_guard guard(shared.lock);
  if (shared.status.empty()) {
    terminal::put(text);
    return;
  }
  terminal::put(terminal::blank_line(console_width()) + std::string(text) + shared.status);
}

// The longest start of `text` that fits in `width` columns, cut between characters.
std::string fit(std::string_view text, std::size_t width) {
  std::string fitted;
  std::size_t used = 0;
  for (char32_t c : utf8::decode(text)) {
    used += unicode::columns(c);
    if (used > width) break;
    utf8::append(fitted, c);
  }
  return fitted;
}

}  // namespace

void write_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  put(line);
}

void write(std::string_view text) { put(text); }

bool interactive() {
  static const bool at_console = terminal::is_console();
  return at_console;
}

std::size_t status_columns() { return console_width() - 1; }

void show_status(std::string_view text) {
  if (!interactive()) return;
  Console& shared = console();
  const std::size_t width = console_width();
  std::string status = fit(text, width - 1);
  std::lock_guard guard(shared.lock);
  if (status == shared.status && width == shared.status_width) return;
  terminal::put(terminal::blank_line(width) + status);
  shared.status = std::move(status);
  shared.status_width = width;
}

void clear_status() {
  Console& shared = console();
  std::lock_guard guard(shared.lock);
  if (shared.status.empty()) return;
  terminal::put(terminal::blank_line(console_width()));
  shared.status.clear();
}

void report(const std::exception& failure) { write_line(std::string("错误信息:  ") + failure.what()); }

std::optional<std::string> read_line() {
  std::optional<std::string> read = terminal::get_line();
  if (!read) return std::nullopt;
  std::string& line = *read;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Bytes that are not UTF-8 become U+FFFD, so the rest of the program sees clean text.
  return utf8::encode(utf8::decode(line));
}

}  // namespace console_lines
