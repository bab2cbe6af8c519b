#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <iostream>

#include "terminal/terminal.h"

namespace terminal {
namespace {

// The terminal's modes as the program found them at its first prompt: every
// prompt has them back, and so has the terminal as the program ends. Read in
// a signal handler once found.
termios found_modes{};
constinit std::atomic<bool> modes_found{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void put(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a closed console has no one left to tell
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

std::optional<std::string> get_line() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

bool is_console() { return isatty(STDOUT_FILENO) == 1; }

std::size_t columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Every terminal of today acts on ESC [ K and the like.
bool takes_escapes() { return true; }

bool at_line_start() { return false; }

void start_prompt() {
  if (!modes_found.load()) {
    if (tcgetattr(STDIN_FILENO, &found_modes) != 0) return;  // no terminal: a pipe or a file
    modes_found.store(true);
  }
  // What was typed since the last line was read goes first.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &found_modes);
}

void hush_input() {
  if (!modes_found.load()) return;
  termios quiet = found_modes;
  // ICANON goes too: with it, a terminal set to ECHONL echoes each line end
  // whatever ECHO says.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
}

void restore_input() {
  // A program sent to the background leaves the terminal to the shell, which
  // has set its own modes; setting them from there would stop the program.
  if (modes_found.load() && tcgetpgrp(STDIN_FILENO) == getpgrp()) tcsetattr(STDIN_FILENO, TCSANOW, &found_modes);
}

void pause_a_millisecond() {
  const timespec millisecond{0, 1'000'000};
  nanosleep(&millisecond, nullptr);
}

}  // namespace terminal
