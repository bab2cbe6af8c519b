// A DLL planted beside downbook.exe under the name of a system DLL: once
// loaded, it says so on standard output.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "PLANTED DLL LOADED\n", 19, &written, nullptr);
  }
  return TRUE;
}
