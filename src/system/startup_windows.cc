#include "system/startup.h"

#include <windows.h>

namespace startup {

void init() {
  // No dialog box for a drive without its disc or for a crash: the program reports, or ends.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

}  // namespace startup
