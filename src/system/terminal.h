#pragma once
// The console's raw input and output, one definition per platform
// (terminal_posix.cc, terminal_windows.cc); console_lines.h builds on it.
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

// Writes UTF-8 text to standard output, as far as the output takes it.
void put(std::string_view text);
// One line of standard input as UTF-8, without its line feed; nothing at the end of the input.
std::optional<std::string> get_line();

}  // namespace terminal
