#pragma once
// Text that a C library wrote in the C runtime's locale (libcurl's error
// messages, which on Windows hold the system's own words), as UTF-8.
// One definition per platform: library_text_posix.cc, library_text_windows.cc.
#include <string>
#include <string_view>

namespace library_text {

std::string to_utf8(std::string_view text);

}  // namespace library_text
