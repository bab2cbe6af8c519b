/*
 * Passes UTF-8 text between the program and its console. Output goes through put(), which has one
 * form per platform and runs under a single process-wide lock, so pieces from several threads do
 * not mix. Input is read a line at a time, without that lock, and is returned as valid UTF-8.
 */
#include "platform/console.h"

#include "platform/utf8.h"

#include <cstdio>
#include <iostream>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace console {
namespace {

std::mutex& output_lock() {
  static std::mutex lock;
  return lock;
}

#ifdef _WIN32
// Wide-character console I/O shows every character whatever the code page.
std::wstring widen(std::string_view text) {
  // The first call has no buffer and only counts the UTF-16 units; the second fills a string of
  // exactly that size.
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

void put(std::string_view text) {
  std::wstring wide = widen(text);
  DWORD written = 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // WriteConsoleW fails when output is redirected to a file or pipe; the UTF-8 bytes are then
  // written unchanged.
  if (!WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}
#else
void put(std::string_view text) {
  while (!text.empty()) {
    // write() may take only part of the text: if 4 of 10 bytes go out, the next round sends the
    // other 6.
    ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a closed console has no one left to tell
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}
#endif

}  // namespace

void write_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  // The newline is already in the string, so one locked put() covers the whole line.
  std::lock_guard guard(output_lock());
  put(line);
}

void write(std::string_view text) {
  std::lock_guard guard(output_lock());
  put(text);
}

void report(const std::exception& failure) { write_line(std::string("错误信息:  ") + failure.what()); }

std::optional<std::string> read_line() {
  std::string line;
#ifdef _WIN32
  std::wstring wide;
  // End of input gives nullopt, whereas an empty line gives an empty string.
  if (!std::getline(std::wcin, wide)) return std::nullopt;
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  line.resize(static_cast<size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), line.data(), size, nullptr, nullptr);
#else
  if (!std::getline(std::cin, line)) return std::nullopt;
#endif
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Bytes that are not UTF-8 become U+FFFD, so the rest of the program sees clean text.
  return utf8::encode(utf8::decode(line));
}

}  // namespace console
