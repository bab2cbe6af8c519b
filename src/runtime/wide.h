#pragma once
// UTF-8 and the UTF-16 of the Windows API.
#include <string>
#include <string_view>

namespace wide {

std::wstring from_utf8(std::string_view text);
std::string to_utf8(std::wstring_view text);
// Text in a Windows code page (CP_ACP, 936 and the like) as UTF-16.
std::wstring from_code_page(unsigned code_page, std::string_view text);
// The system's description of an error code from GetLastError(), as UTF-8.
std::string describe(unsigned long error);

}  // namespace wide
