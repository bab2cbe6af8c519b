#include "runtime/startup.h"

#include <windows.h>

#include <clocale>
#include <cstdio>

#include "runtime/last_words.h"

namespace startup {
namespace {

// Ctrl-C, Ctrl-Break and closing the console window end the program at once.
// The process is terminated rather than exited: exiting would wait on the
// worker threads and the C runtime's locks they may hold. Nothing needs
// undoing: a merge cut off leaves the book file as it was, and the chapter
// folder stays. Only the console is left tidy first.
BOOL WINAPI end_at_once(DWORD) {
  last_words::say();
  TerminateProcess(GetCurrentProcess(), 130);
  return TRUE;
}

}  // namespace

void init() {
  // A DLL the program loads from here on comes from the system folder, never
  // from the folder of the exe (a Downloads folder may hold anything).
  // Windows 7 has the call only with its update KB2533623.
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  if (auto set_directories = reinterpret_cast<SetDirectories>(
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")))) {
    set_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  // No dialog box for a drive without its disc or a file that cannot be
  // opened: the program reports those itself. Added to what the parent set;
  // a crash still reaches Windows Error Reporting.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(end_at_once, TRUE);
  // libcurl turns Windows' error texts into the C runtime's code page; with the
  // ANSI code page there, library_text can read them back in any language.
  char code_page[16];
  std::snprintf(code_page, sizeof code_page, ".%u", GetACP());
  std::setlocale(LC_CTYPE, code_page);
}

}  // namespace startup
