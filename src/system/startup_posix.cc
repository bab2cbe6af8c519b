#include "system/startup.h"

#include <csignal>

namespace startup {

void init() {
  // A closed console or connection must not kill the program mid-book.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace startup
