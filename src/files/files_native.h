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
// Removes a file, or a folder with everything in it, never following a link.
// Throws Failure naming the first entry that stays.
void remove_all(const std::string& path);
// The absolute path with every link on the way followed; nothing when it leads nowhere.
std::optional<std::string> final_path(const std::string& path);
// A new file `path` for a new version of `shown`, opened for appending: made
// there as a new file, never through a link nor over an entry that is already
// there (on Windows hidden), and holding a copy of the bytes of the file
// `from` unless `from` is empty. Failures name `shown`.
std::FILE* open_new_version(const std::string& path, const std::string& from, const std::string& shown);
// A file that this user may not write to: on Windows one with the read-only
// attribute, elsewhere one whose permissions refuse this user.
bool is_read_only(const std::string& path);
// Throws Failure, as replace() would, when another program holds the file so
// that it could not be replaced; see Disk::check_not_held.
void check_not_held(const std::string& path);
// The name as the file system tells names apart: on Windows regardless of case.
std::string comparable_name(std::string_view name);
// Lets the system start putting what was written to the file on the disk,
// where it can do so without being waited for.
void start_writing_out(std::FILE* file);
// Waits until the disk holds every byte written to the file. Failures name `shown`.
void sync(std::FILE* file, const std::string& shown);
// Puts `from` in the place of `to` in one step, durably. Failures name `to`.
void replace(const std::string& from, const std::string& to);
// A lock on the file `path` held by this program alone: its handle, or
// nothing when another program holds it. Throws Failure naming the path.
std::optional<std::intptr_t> take_lock(const std::string& path);
void drop_lock(const std::string& path, std::intptr_t handle);

}  // namespace files::native

namespace files {

// Throws Failure: what went wrong, the path, the system's reason, and what
// the reader can do about it when there is something to say.
[[noreturn]] void fail(std::string_view what, const std::string& path, const std::string& reason,
                       std::string_view advice = {});

}  // namespace files
