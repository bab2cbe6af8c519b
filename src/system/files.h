#pragma once
// The file system as the program uses it, with the platform's path rules.
#include <cstdint>
#include <cstdio>
#include <memory>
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
// The name made acceptable to the file system as one path component. On
// Windows each character it refuses in a name (<>"|?* and control
// characters) becomes "_", and so does each trailing dot or space; a device
// name (CON, NUL, COM1, LPT1 and the like, with or without an extension)
// gets "_" after it. Elsewhere the name stays as it is.
std::string safe_name(std::string name);

bool exists(const std::string& path);
bool is_directory(const std::string& path);
// All of these throw Failure naming the path.
void create_directory(const std::string& path);
void change_directory(const std::string& path);
void remove_tree(const std::string& path);
std::vector<std::string> list_names(const std::string& folder);
// A file's length in bytes, 0 when there is no such file.
std::uintmax_t length(const std::string& path);
// Cuts a file that has grown past `kept` bytes back to that length.
void cut_back(const std::string& path, std::uintmax_t kept);

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, CloseFile>;

// A text file opened for appending, created when missing. Each "\n" of the
// text is written as the platform's line end. Text is collected and goes to
// the file a large piece at a time, so a file written once and closed gets
// exactly one write. Throws Failure naming the path.
class AppendFile {
 public:
  explicit AppendFile(std::string path);
  ~AppendFile();  // writes what is still pending, as far as it can
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  void write(std::string_view text);
  void close();  // reports what the destructor would have to swallow

 private:
  void flush();

  std::string path_;
  FileHandle file_;
  std::string pending_;
};
std::string read_bytes(const std::string& path);

}  // namespace files
