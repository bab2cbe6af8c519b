#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <iostream>

#include "terminal/terminal.h"

namespace terminal {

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

void pause_a_millisecond() {
  const timespec millisecond{0, 1'000'000};
  nanosleep(&millisecond, nullptr);
}

}  // namespace terminal
