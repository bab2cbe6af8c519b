#include "platform/startup.h"

#include <csignal>

namespace startup {

void init() {
#ifndef _WIN32
  // A closed console or connection must not kill the program mid-book.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace startup
