#pragma once
// What the file layer needs from the platform beyond files.h; files.cc builds
// the rest on it. One definition per platform: files_posix.cc, files_windows.cc.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace files::native {

// Like fopen; last_error() tells why it failed.
std::FILE* open(const std::string& path, const char* mode);
// The system's reason for the failure of the last call here or of the C
// runtime's file functions, in its own words: on Windows from GetLastError.
std::string last_error();
// Nothing when the size cannot be told.
std::optional<std::uintmax_t> size(const std::string& path);
// Cuts a file to `size` bytes. Throws Failure naming the path.
void truncate(const std::string& path, std::uintmax_t size);
// Removes a file, or a folder with everything in it. Throws Failure naming the first entry that stays.
void remove_all(const std::string& path);

}  // namespace files::native

namespace files {

// Throws Failure: what went wrong, the path, and the system's reason.
[[noreturn]] void fail(std::string_view what, const std::string& path, const std::string& reason);

}  // namespace files
