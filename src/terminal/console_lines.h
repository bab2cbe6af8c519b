#pragma once
// Console text in UTF-8. Each call reaches the console as one piece, so lines
// written by different threads never mix. On an interactive console a status
// line can stand below them, and when Ctrl-C or a request to stop ends the
// program at once, the status line is erased, or else the line the cursor
// stands on is ended, so that the shell's prompt starts a line of its own.
// There too what is typed while no prompt waits for it (in a download, a
// merge, a search) is neither shown nor read: a prompt drops it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace console_lines {

void write_line(std::string_view text);
void write(std::string_view text);  // a prompt: no line end; what was typed before it goes
// One line without its line end; nothing at the end of the input, which on
// an interactive console ends the line the prompt stands on.
std::optional<std::string> read_line();

// Whether the output is an interactive console that a person reads, not a
// pipe or a file: only there do the status line and other lines for people appear.
bool interactive();
// Text that came from the site (a title, a chapter's name, an address, a
// failure's description naming them), as it may be written: on an
// interactive console with the controls a terminal acts on shown as escapes
// (escape::controls), elsewhere byte for byte as it is.
std::string from_site(std::string_view text);
// On an interactive console: shows `text` as the status line, in place of the
// one shown before, cut to the console's width. Lines written while it is
// shown go above it and it is drawn again below them. Elsewhere nothing.
void show_status(std::string_view text);
// Removes the status line, if one is shown.
void clear_status();
// The columns a status line can fill without running past the console's
// edge, the console's width as it is now.
std::size_t status_columns();


}  // namespace console_lines
