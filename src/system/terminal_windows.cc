#include <windows.h>

#include <iterator>
#include <utility>

#include "system/terminal.h"
#include "system/wide.h"

// A console is read and written in UTF-16, so every character comes through
// whatever its code page; a pipe or a file carries UTF-8 bytes.
namespace terminal {
namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Consoles that take escape sequences erase a line with one; older ones
// only move the cursor, so the line is overwritten with spaces instead.
bool erases_with_escape() {
  static const bool enabled = [] {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(output, &mode) && SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }();
  return enabled;
}

// Text read past the end of the line handed out, kept for the next line.
// Only the console side reads.
std::string& unread() {
  static std::string rest;
  return rest;
}

// Appends what one read gives; false at the end of the input.
bool read_more(HANDLE input, std::string& into) {
  if (is_console(input)) {
    wchar_t buffer[1024];
    DWORD count = 0;
    if (!ReadConsoleW(input, buffer, static_cast<DWORD>(std::size(buffer)), &count, nullptr) || count == 0) {
      return false;
    }
    // Ctrl+Z at the start of a line is the console's end of input.
    if (buffer[0] == L'\x1A' && into.empty()) return false;
    into += wide::to_utf8({buffer, count});
  } else {
    char buffer[4096];
    DWORD count = 0;
    if (!ReadFile(input, buffer, sizeof buffer, &count, nullptr) || count == 0) return false;
    into.append(buffer, count);
  }
  return true;
}

}  // namespace

void put(std::string_view text) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(output)) {
    std::wstring wide = wide::from_utf8(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(output, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr)) return;
      rest.remove_prefix(written);
    }
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return;
    text.remove_prefix(written);
  }
}

std::optional<std::string> get_line() {
  std::string& line = unread();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  size_t end;
  while ((end = line.find('\n')) == std::string::npos) {
    if (!read_more(input, line)) {
      if (line.empty()) return std::nullopt;
      return std::exchange(line, {});  // a last line without a line feed
    }
  }
  std::string taken = line.substr(0, end);
  line.erase(0, end + 1);
  return taken;
}

bool is_console() { return is_console(GetStdHandle(STD_OUTPUT_HANDLE)); }

std::size_t columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::string blank_line(std::size_t width) {
  if (erases_with_escape()) return "\r\x1b[K";
  // One column short of the width: a full line would move the cursor to the next.
  std::string line = "\r";
  line.append(width > 0 ? width - 1 : 0, ' ');
  return line + '\r';
}

}  // namespace terminal
