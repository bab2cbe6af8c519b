#include "runtime/startup.h"

#include <windows.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <locale.h>

#include "runtime/last_words.h"

namespace startup {
namespace {

// The modes of the console behind standard input and output as the program
// found them. It turns on escape sequences in the output's
// (terminal_windows.cc), which the console would keep for the programs that
// run in it after this one; they are put back as it ends.
struct ConsoleMode {
  HANDLE console = nullptr;  // none where the handle is no console
  DWORD mode = 0;
};
ConsoleMode found_modes[2];

void note_console_modes() {
  ConsoleMode* noted = found_modes;
  for (DWORD handle : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE}) {
    ConsoleMode& found = *noted++;
    found.console = GetStdHandle(handle);
    if (!GetConsoleMode(found.console, &found.mode)) found.console = nullptr;
  }
}

void restore_console_modes() {
  for (const ConsoleMode& found : found_modes) {
    DWORD now = 0;
    if (found.console != nullptr && GetConsoleMode(found.console, &now) && now != found.mode) {
      SetConsoleMode(found.console, found.mode);
    }
  }
}

// Ctrl-C, Ctrl-Break and closing the console window end the program at once.
// The process is terminated rather than exited: exiting would wait on the
// worker threads and the C runtime's locks they may hold. Nothing needs
// undoing: a merge cut off leaves the book file as it was, and the chapter
// folder stays. Only the console is left tidy first, its modes last, as the
// last words may need the escape sequences.
BOOL WINAPI end_at_once(DWORD) {
  last_words::say();
  restore_console_modes();
  TerminateProcess(GetCurrentProcess(), 130);
  return TRUE;
}

// Whether the C runtime now converts text in the code page: msvcrt takes
// none of more than two bytes a character, UTF-8 among them.
bool set_c_runtime_code_page(unsigned code_page) {
  char name[16];
  std::snprintf(name, sizeof name, ".%u", code_page);
  return code_page != 0 && std::setlocale(LC_CTYPE, name) != nullptr && ___lc_codepage_func() == code_page;
}

// The code page Windows' display language had before UTF-8, which holds the
// texts Windows writes in it: the one Windows names for a machine set to
// UTF-8 (LOCALE_IUSEUTF8LEGACYACP, which Windows 10 and mingw's headers
// lack), else the language's own ANSI code page; 0 for a language without one.
unsigned display_language_code_page() {
  constexpr LCTYPE utf8_legacy_ansi_code_page = 0x666;  // LOCALE_IUSEUTF8LEGACYACP
  const LCID language = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  for (LCTYPE asked : {utf8_legacy_ansi_code_page, static_cast<LCTYPE>(LOCALE_IDEFAULTANSICODEPAGE)}) {
    DWORD code_page = 0;
    if (GetLocaleInfoW(language, asked | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&code_page),
                       sizeof code_page / sizeof(wchar_t)) != 0 &&
        code_page != CP_UTF8) {
      return code_page;
    }
  }
  return 0;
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
  // Once, as first found, though the tests start up more than once.
  [[maybe_unused]] static const bool noted = [] {
    note_console_modes();
    return std::atexit(restore_console_modes) == 0;  // the program's own end
  }();
  SetConsoleCtrlHandler(end_at_once, TRUE);
  // libcurl turns Windows' error texts into the C runtime's code page, which
  // library_text reads them back from: the ANSI code page, or under Windows'
  // UTF-8 code page the one of the language the texts come in. Without
  // either, the C locale keeps what Latin-1 holds.
  if (!set_c_runtime_code_page(GetACP())) set_c_runtime_code_page(display_language_code_page());
}

}  // namespace startup
