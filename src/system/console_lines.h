#pragma once
// Console text in UTF-8. Each call reaches the console as one piece, so lines
// written by different threads never mix.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace console_lines {

void write_line(std::string_view text);
void write(std::string_view text);  // a prompt: no line end
// One line without its line end; nothing at the end of the input.
std::optional<std::string> read_line();

// The one way a failure the program survives is shown: "错误信息: " and a space
// before its description.
void report(const std::exception& failure);

}  // namespace console_lines
