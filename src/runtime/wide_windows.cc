/*
 * Converts text between UTF-8, Windows code pages and UTF-16. Each conversion calls the Windows
 * API twice: the first call measures the result, the second fills a string of exactly that size.
 * System error descriptions arrive as UTF-16 and leave through the same conversion to UTF-8.
 */
#include "runtime/wide.h"

#include <windows.h>

namespace wide {

std::wstring from_code_page(unsigned code_page, std::string_view text) {
  // The API treats a length of 0 as an error, so empty text has to leave before the first call.
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::wstring from_utf8(std::string_view text) { return from_code_page(CP_UTF8, text); }

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string describe(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return "Windows error " + std::to_string(error);
  std::wstring_view message(text, length);
  // Only the view shrinks here: `text` must keep pointing to the start of the system's block,
  // which LocalFree needs.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  std::string out = to_utf8(message);
  LocalFree(text);
  return out;
}

}  // namespace wide
