/*
 * Wraps the file system for UTF-8 paths and turns most errors into a Failure that names the path.
 * Whole-file reads, folder work and tree removal are free functions, while AppendFile gathers text
 * in memory and writes it in large pieces. An AppendFile user should finish with close(), because
 * the destructor cannot report a failed write.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "failure.h"
#include "platform/pool.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace files {
namespace {

// Paths are UTF-8 text; std::filesystem needs to be told so on Windows.
fs::path native(const std::string& path) {
#ifdef _WIN32
  return fs::path(std::u8string(path.begin(), path.end()));
#else
  return fs::path(path);
#endif
}

[[noreturn]] void fail(std::string_view what, const std::string& path, const std::error_code& error) {
  throw Failure(std::string(what) + " " + path + " (" + error.message() + ")");
}

std::FILE* open(const std::string& path, const char* mode) {
#ifdef _WIN32
  std::wstring wide = native(path).wstring();
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(wide.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

// Call this right after the failing C call, before another one changes errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::string home_folder() {
#ifndef _WIN32
  // An empty HOME counts as unset; the user database is asked next, and the current folder is the
  // last resort.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
#endif
  return ".";
}

}  // namespace

std::string download_root() {
#ifdef _WIN32
  return "D:\\DownBook";
#else
  return join(home_folder(), "DownBook");
#endif
}

std::string join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != separator) path += separator;
  path += name;
  return path;
}

bool exists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  return fs::exists(fs::symlink_status(native(path), error));
}

bool is_directory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(native(path), error);
}

void create_directory(const std::string& path) {
  std::error_code error;
  // The library reports an existing folder as false without an error; here that becomes
  // file_exists, so success means the folder is new.
  if (!fs::create_directory(native(path), error) && !error) error = std::make_error_code(std::errc::file_exists);
  if (error) fail("无法创建文件夹", path, error);
}

void change_directory(const std::string& path) {
  std::error_code error;
  fs::current_path(native(path), error);
  if (error) fail("无法进入文件夹", path, error);
}

void remove_tree(const std::string& path) {
  // A book folder holds thousands of files, and each removal mostly waits on
  // the file system: a few threads at once finish several times sooner.
  std::vector<std::string> names = is_directory(path) ? list_names(path) : std::vector<std::string>{};
  std::mutex lock;
  std::optional<std::pair<std::string, std::error_code>> first_failure;
  // Each item is one direct entry of the folder with everything below it. An exception leaving a
  // pool thread would end the program, so the first error is kept under the lock and thrown after
  // all threads have joined.
  pool::run_all(names.size(), std::min(4u, pool::worker_count()), [&](size_t i) {
    std::string entry = join(path, names[i]);
    std::error_code error;
    fs::remove_all(native(entry), error);
    std::lock_guard guard(lock);
    if (error && !first_failure) first_failure.emplace(std::move(entry), error);
  });
  if (first_failure) fail("无法删除", first_failure->first, first_failure->second);
  std::error_code error;
  // Takes the emptied folder itself, or the path when it is a plain file.
  fs::remove_all(native(path), error);
  if (error) fail("无法删除", path, error);
}

std::vector<std::string> list_names(const std::string& folder) {
  std::error_code error;
  std::vector<std::string> names;
  // Goes one level deep, in whatever order the system gives. An error on opening or advancing ends
  // the loop and is reported below.
  for (fs::directory_iterator entry(native(folder), error), end; !error && entry != end; entry.increment(error)) {
    std::u8string name = entry->path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  if (error) fail("无法读取文件夹", folder, error);
  return names;
}

std::uintmax_t length(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(native(path), error);
  // A missing file has length 0, so cut_back() leaves it alone for any `kept`.
  if (error == std::errc::no_such_file_or_directory) return 0;
  if (error) fail("无法读取文件长度", path, error);
  return size;
}

void cut_back(const std::string& path, std::uintmax_t kept) {
  // Without this check resize_file would lengthen a shorter file with zero bytes.
  if (length(path) <= kept) return;
  std::error_code error;
  fs::resize_file(native(path), kept, error);
  if (error) fail("无法恢复文件", path, error);
}

// Past this much pending text a write goes to the file.
constexpr size_t flush_size = 1 << 20;

AppendFile::AppendFile(std::string path) : path_(std::move(path)), file_(open(path_, "ab")) {
  if (!file_) fail("无法打开文件", path_, last_error());
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);  // the pending text is the buffer
}

AppendFile::~AppendFile() {
  if (!file_) return;
  // Writes what is still pending but ignores the result, since a destructor must not throw. After
  // close() there is no file and nothing happens.
  std::fwrite(pending_.data(), 1, pending_.size(), file_.get());
}

void AppendFile::write(std::string_view text) {
  if constexpr (line_end == "\n") {
    pending_ += text;
  } else {
    // Each '\n' is replaced by the platform's line end here, because the file is opened in binary
    // mode.
    for (char c : text) c == '\n' ? pending_ += line_end : pending_ += c;
  }
  if (pending_.size() >= flush_size) flush();
}

void AppendFile::flush() {
  const bool written = std::fwrite(pending_.data(), 1, pending_.size(), file_.get()) == pending_.size();
  pending_.clear();  // a failed piece is not tried again
  if (!written) fail("无法写入文件", path_, last_error());
}

void AppendFile::close() {
  flush();
  // release() comes first because fclose ends the stream even when it fails, so the handle must
  // not close it again.
  if (std::fclose(file_.release()) != 0) fail("无法写入文件", path_, last_error());
}

std::string read_bytes(const std::string& path) {
  FileHandle file(open(path, "rb"));
  if (!file) fail("无法打开文件", path, last_error());
  // Read straight into a string of the file's size, then whatever may have been added since.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::string bytes;
  std::error_code error;
  // The size is only a first guess: if 100 bytes were reported and 150 are there, the loop adds
  // the last 50. If it cannot be had, the loop reads everything.
  if (const std::uintmax_t size = fs::file_size(native(path), error); !error) bytes.resize(size);
  size_t filled = std::fread(bytes.data(), 1, bytes.size(), file.get());
  char more[4096];
  for (size_t count; (count = std::fread(more, 1, sizeof more, file.get())) > 0;) {
    bytes.resize(filled);
    bytes.append(more, count);
    filled = bytes.size();
  }
  if (std::ferror(file.get())) fail("无法读取文件", path, last_error());
  // Cuts off the unfilled tail when the file turned out shorter than reported.
  bytes.resize(filled);
  return bytes;
}

}  // namespace files
