#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "system/terminal.h"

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

}  // namespace terminal
