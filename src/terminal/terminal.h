#pragma once
// The console's raw input and output, one definition per platform
// (terminal_posix.cc, terminal_windows.cc); console_lines.h builds on it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

// Writes UTF-8 text to standard output, as far as the output takes it.
void put(std::string_view text);
// One line of standard input as UTF-8, without its line feed; nothing at the end of the input.
std::optional<std::string> get_line();

// Whether standard output is an interactive console rather than a pipe or a file.
bool is_console();
// The width of that console in columns; 0 when it cannot be told.
std::size_t columns();
// What, written to the console, takes the cursor back to the start of its
// line and leaves that line, `width` columns wide, blank.
std::string blank_line(std::size_t width);

}  // namespace terminal
