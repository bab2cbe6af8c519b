#include "terminal/console_lines.h"

#include <atomic>
#include <mutex>

#include "runtime/last_words.h"
#include "terminal/terminal.h"
#include "text/escape.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace console_lines {
namespace {

// Taken for a console whose width cannot be told.
constexpr std::size_t usual_width = 80;

std::size_t console_width() {
  const std::size_t width = terminal::columns();
  return width == 0 ? usual_width : width;
}

// Two columns short of the width: the cursor after the status line stays on
// its line, and so does the ^C that a console may echo there at Ctrl-C,
// which is then erased with the line.
std::size_t columns_for_status(std::size_t width) { return width > 2 ? width - 2 : 0; }

constexpr std::string_view erase_line = "\r\x1b[K";

// What takes the cursor from the end of a status line back to its start and
// leaves it blank, over the `rows` console lines it fills. A console without
// escapes gets its line overwritten with spaces instead, one column short of
// the width, since a full line would move the cursor to the next.
std::string blank(std::size_t rows, std::size_t width) {
  if (!terminal::takes_escapes()) {
    std::string line = "\r";
    line.append(width - 1, ' ');
    return line + '\r';
  }
  std::string text(erase_line);
  for (std::size_t row = 1; row < rows; ++row) text += "\x1b[A\x1b[K";  // the line above, from its start
  return text;
}

// The console lines that `text` fills from the start of a line on a console
// `width` columns wide. A status line drawn on a wider console fills more than
// one once the console is narrowed: terminals of today wrap it anew then, and
// any terminal wraps one that was drawn wider than it had become.
std::size_t rows_filled(std::string_view text, std::size_t width) {
  std::size_t rows = 1;
  std::size_t used = 0;
  for (char32_t c : utf8::decode(text)) {
    const std::size_t columns = unicode::columns(c);
    if (used > 0 && used + columns > width) {
      ++rows;
      used = 0;
    }
    used += columns;
  }
  return rows;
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

// What the last words read, set under the console's lock; they may not take it.
constinit std::atomic<bool> status_shown{false};
constinit std::atomic<bool> ended{false};    // the last words are said: nothing more is written
// A write or a change of the input's modes is under way, which the last words follow.
constinit std::atomic<bool> writing{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Does `step` with the console's lock held, unless the last words are said.
template <typename Step>
void unless_ended(Step step) {
  writing.store(true);
  if (!ended.load()) step();
  writing.store(false);
}

void write_out(std::string_view text) {
  unless_ended([text] { terminal::put(text); });
}

// Long enough for any write to a console to end; a write on the thread that
// a signal interrupted never does.
constexpr int longest_write_ms = 100;

// As the program is ended at once, from a signal handler on POSIX: the
// console's input gets its modes back, and the status line goes, or else
// the line the cursor stands on (a prompt, the ^C a terminal echoed) is
// ended. A write on another thread goes first, so that it draws no status
// line after them and hushes no input after the modes are back.
void leave_tidy() {
  ended.store(true);
  for (int waited = 0; writing.load() && waited < longest_write_ms; ++waited) terminal::pause_a_millisecond();
  terminal::restore_input();
  if (!status_shown.load()) {
    if (!terminal::at_line_start()) terminal::put("\n");
  } else if (terminal::takes_escapes()) {
    terminal::put(erase_line);
  } else {
    // Only an older Windows console, where this runs on a thread of its own.
    terminal::put(blank(1, console_width()));
  }
}

// The console's one lock, and the status line it keeps below the lines.
struct Console {
  Console() : interactive(terminal::is_console()) {
    if (interactive) last_words::set(leave_tidy);
  }

  const bool interactive;
  std::mutex lock;
  std::string status;  // as drawn; empty: none shown
  std::size_t status_width = 0;  // the console's width when it was drawn

  // With the lock held.
  std::string erased_status(std::size_t width) const { return blank(rows_filled(status, width), width); }
  void set_status(std::string text, std::size_t width) {
    status = std::move(text);
    status_width = width;
    status_shown.store(!status.empty());
  }
};

Console& console() {
  static Console shared;
  return shared;
}

// Text written with the status line taken away first and drawn again after, in one piece.
void put(std::string_view text) {
  Console& shared = console();
  std::lock_guard guard(shared.lock);
  if (shared.status.empty()) {
    write_out(text);
    return;
  }
  write_out(shared.erased_status(console_width()) + std::string(text) + shared.status);
}

}  // namespace

void write_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  put(line);
}

void write(std::string_view text) {
  // What was typed before the prompt shows is no answer to it.
  if (interactive()) terminal::start_prompt();
  put(text);
}

bool interactive() { return console().interactive; }

std::string from_site(std::string_view text) {
  return interactive() ? escape::controls(text) : std::string(text);
}

std::size_t status_columns() { return columns_for_status(console_width()); }

void show_status(std::string_view text) {
  if (!interactive()) return;
  Console& shared = console();
  std::lock_guard guard(shared.lock);
  const std::size_t width = console_width();
  std::string status = fit(text, columns_for_status(width));
  if (status == shared.status && width == shared.status_width) return;
  const std::string written = shared.erased_status(width) + status;
  shared.set_status(std::move(status), width);  // before the write: the last words must erase it
  write_out(written);
}

void clear_status() {
  Console& shared = console();
  std::lock_guard guard(shared.lock);
  if (shared.status.empty()) return;
  write_out(shared.erased_status(console_width()));
  shared.set_status({}, 0);
}

std::optional<std::string> read_line() {
  std::optional<std::string> read = terminal::get_line();
  if (!read) {
    // The end of the input typed at a prompt leaves the cursor after it.
    if (interactive() && !terminal::at_line_start()) put("\n");
    return std::nullopt;
  }
  if (interactive()) {
    // Busy until the next prompt: what is typed meanwhile is not shown.
    Console& shared = console();
    std::lock_guard guard(shared.lock);
    unless_ended(terminal::hush_input);
  }
  std::string& line = *read;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Bytes that are not UTF-8 become U+FFFD, so the rest of the program sees clean text.
  return utf8::encode(utf8::decode(line));
}

}  // namespace console_lines
