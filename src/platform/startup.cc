#include "platform/startup.h"

#include <csignal>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace startup {

void init() {
#ifdef _WIN32
  // The typed name is read as wide characters, whatever the console's code page.
  _setmode(_fileno(stdin), _O_U16TEXT);
#else
  // A closed console or connection must not kill the program mid-book.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace startup
