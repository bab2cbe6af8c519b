#include "system/startup.h"

#include <windows.h>

namespace startup {
namespace {

// Ctrl-C, Ctrl-Break and closing the console window end the program at once.
// The process is terminated rather than exited: exiting would wait on the
// worker threads and the C runtime's locks they may hold. Nothing needs
// undoing: a merge cut off leaves the book file as it was, and the chapter
// folder stays.
BOOL WINAPI end_at_once(DWORD) {
  TerminateProcess(GetCurrentProcess(), 130);
  return TRUE;
}

}  // namespace

void init() {
  // No dialog box for a drive without its disc or for a crash: the program reports, or ends.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(end_at_once, TRUE);
}

}  // namespace startup
