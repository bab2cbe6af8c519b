#pragma once
// The file system as the program uses it, with the platform's path rules.
#include <cstdint>
#include <cstdio>
#include <memory>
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
void change_directory(const std::string& path);
// Removes a file, or a folder with everything in it. A link is removed
// itself, never what it leads to, wherever it is found.
void remove_tree(const std::string& path);
std::vector<std::string> list_names(const std::string& folder);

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
  // Opens `path` for a file that stands in for `shown`, which failures name,
  // and that sync() is to make durable: its text heads for the disk as it is
  // written, so that sync() finds little left to wait for.
  AppendFile(const std::string& path, std::string shown);
  ~AppendFile();  // writes what is still pending, as far as it can
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  void write(std::string_view text);
  void close();  // reports what the destructor would have to swallow
  void sync();   // writes what is pending and waits until the disk holds it all

 private:
  void flush();

  std::string path_;  // as failures name it
  FileHandle file_;
  std::string pending_;
  bool durable_ = false;
};
std::string read_bytes(const std::string& path);

// A new version of a file, built beside it and put in its place in one step:
// whatever ends the program, even a power cut, the file holds either its old
// bytes or every byte of the new version. The new version starts as a copy of
// the old file, so writing appends. Failures name the file being replaced.
class Replacement {
 public:
  explicit Replacement(const std::string& path);
  ~Replacement();  // unless committed, the new version is thrown away
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  void write(std::string_view text) { file_->write(text); }
  void commit();

  // Where the new version of `path` is built: beside it, "." + its name
  // less the extension + ".tm", no longer than a name with a three-letter
  // extension such as a book file's. A book's own names never start with a
  // dot; one left by a program that was killed is simply removed.
  static std::string building_name(const std::string& path);

 private:
  void discard() noexcept;

  std::string path_;
  std::string building_;
  std::optional<AppendFile> file_;
  bool committed_ = false;
};

// A lock that one program at a time holds on a name, through the file `path`;
// the system drops it when the program ends, however it ends.
class Lock {
 public:
  // Nothing when another program holds it. Throws Failure naming the path.
  static std::optional<Lock> try_take(const std::string& path);
  Lock(Lock&& other) noexcept;
  Lock& operator=(Lock&& other) noexcept;
  ~Lock();

 private:
  Lock(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  std::string path_;
  std::intptr_t handle_;  // -1 once given away
};

}  // namespace files
