#pragma once
// The console's raw input and output, one definition per platform
// (terminal_posix.cc, terminal_windows.cc); console_lines.h builds on it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

// Writes UTF-8 text to standard output, as far as the output takes it. On
// POSIX it makes async-signal-safe calls only.
void put(std::string_view text);
// One line of standard input as UTF-8, without its line feed; nothing at the end of the input.
std::optional<std::string> get_line();

// Whether standard output is an interactive console rather than a pipe or a file.
bool is_console();
// The width of that console in columns; 0 when it cannot be told.
std::size_t columns();
// Whether that console acts on escape sequences (ESC [ K and the like); an
// older Windows console only moves the cursor on a carriage return.
bool takes_escapes();
// Whether the console's cursor is known to stand at the start of a line. A
// Windows console tells where its cursor is; a terminal cannot be asked
// without reading its answer from the input, so there it is never known. On
// POSIX it makes async-signal-safe calls only.
bool at_line_start();

// What is typed while no prompt waits for it is neither shown nor read: on
// an interactive console the program calls start_prompt() before each prompt
// and hush_input() after each line it reads. Input from a pipe or a file is
// never touched.
//
// Drops what was typed since the last line was read and has the console take
// the next line as a person types it, shown: a prompt follows.
void start_prompt();
// What is typed from now on until the next prompt is not shown. On POSIX
// the terminal's ECHO and ICANON go off and ISIG stays on, so that Ctrl-C
// still ends the program; a Windows console shows typed keys only as a read
// takes them, so there nothing changes.
void hush_input();
// The console's input as the program found it, as the program ends. On POSIX
// it makes async-signal-safe calls only.
void restore_input();

// Waits a millisecond. On POSIX it makes async-signal-safe calls only.
void pause_a_millisecond();

}  // namespace terminal
