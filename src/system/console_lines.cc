#include "system/console_lines.h"

#include <mutex>

#include "system/terminal.h"
#include "text/utf8.h"

namespace console_lines {
namespace {

std::mutex& output_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void write_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::lock_guard guard(output_lock());
  terminal::put(line);
}

void write(std::string_view text) {
  std::lock_guard guard(output_lock());
  terminal::put(text);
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
