#include "platform/startup.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace startup {

void init() {
#ifdef _WIN32
  // No dialog box for a drive without its disc or for a crash: the program reports, or ends.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#else
  // A closed console or connection must not kill the program mid-book.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace startup
