/*
 * Carries out the file layer's work on POSIX with std::filesystem, the C runtime and the user
 * database. The filesystem calls take an error_code. Queries turn a failure into false or nothing,
 * while calls that change or list something throw through fail with the path and the system's
 * reason.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "system/files.h"
#include "system/files_native.h"

namespace fs = std::filesystem;

namespace files {
namespace {

[[noreturn]] void fail(std::string_view what, const std::string& path, const std::error_code& error) {
  files::fail(what, path, error.message());
}

std::string home_folder() {
  // An empty HOME counts as unset, so the user database is asked next.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return ".";
}

}  // namespace

std::string download_root() { return join(home_folder(), "DownBook"); }

std::string safe_name(std::string name) { return name; }

bool exists(const std::string& path) {
  std::error_code error;
  // The link itself is looked at, so a dangling symlink still exists here.
  return fs::exists(fs::symlink_status(path, error));
}

bool is_directory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

void create_directory(const std::string& path) {
  std::error_code error;
  // An existing folder gives false without an error; file_exists makes that a failure too.
  if (!fs::create_directory(path, error) && !error) error = std::make_error_code(std::errc::file_exists);
  if (error) fail("无法创建文件夹", path, error);
}

void change_directory(const std::string& path) {
  std::error_code error;
  fs::current_path(path, error);
  if (error) fail("无法进入文件夹", path, error);
}

std::vector<std::string> list_names(const std::string& folder) {
  std::error_code error;
  std::vector<std::string> names;
  // A failure midway drops the names gathered so far and throws.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  if (error) fail("无法读取文件夹", folder, error);
  return names;
}

namespace native {

// Call before anything else can overwrite errno.
std::string last_error() { return std::generic_category().message(errno); }

std::FILE* open(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::optional<std::uintmax_t> size(const std::string& path) {
  std::error_code error;
  const std::uintmax_t bytes = fs::file_size(path, error);
  if (error) return std::nullopt;
  return bytes;
}

void truncate(const std::string& path, std::uintmax_t size) {
  std::error_code error;
  // A size beyond the file's end would extend it with zeros.
  fs::resize_file(path, size, error);
  if (error) fail("无法恢复文件", path, error);
}

void remove_all(const std::string& path) {
  std::error_code error;
  // A path that is already gone is no error.
  fs::remove_all(path, error);
  if (error) fail("无法删除", path, error);
}

}  // namespace native
}  // namespace files
