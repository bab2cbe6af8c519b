#pragma once
// Paths and folders as the program uses them, with the platform's path rules.
// Paths are whole: the program never changes or reads a working directory.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

#ifdef _WIN32
inline constexpr char separator = '\\';
inline constexpr std::string_view line_end = "\r\n";
#else
inline constexpr char separator = '/';
inline constexpr std::string_view line_end = "\n";
#endif

// Where books are saved: "DownBook" in the home folder; on Windows "D:\DownBook",
// or "DownBook" in the user's profile folder where D: is no fixed, writable drive.
std::string download_root();
std::string join(std::string_view folder, std::string_view name);
// The name of a hidden file of the program's own that belongs to the entry
// `name` beside it: "." and 16 hex digits of a hash of the name (told apart
// as the file system tells names apart), then `extension`. Its length is
// fixed, so it fits wherever the entry's name fits, and it starts with a
// dot, as no book's own entry does.
std::string hidden_name(std::string_view name, std::string_view extension);
// The name made acceptable to the file system as one path component. On
// Windows each character it refuses in a name (<>"|?* and control
// characters) becomes "_", and so does each trailing dot or space; a device
// name (CON, NUL, COM1, LPT1 and the like, with or without an extension)
// gets "_" after it. Elsewhere the name stays as it is.
std::string safe_name(std::string name);

bool exists(const std::string& path);
bool is_directory(const std::string& path);  // a link to a folder counts
// A symbolic link; on Windows any reparse point (a junction too).
bool is_link(const std::string& path);
// The absolute path with every link on the way followed; nothing when it leads nowhere.
std::optional<std::string> final_path(const std::string& path);
// All of these throw Failure naming the path.
void create_directory(const std::string& path);
// Removes a file, or a folder with everything in it. A link is removed
// itself, never what it leads to, wherever it is found.
void remove_tree(const std::string& path);
std::vector<std::string> list_names(const std::string& folder);
std::string read_bytes(const std::string& path);

}  // namespace files
