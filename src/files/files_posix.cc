#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "files/files.h"
#include "files/files_native.h"

namespace fs = std::filesystem;

namespace files {
namespace {

// The reason is errno's unless told.
[[noreturn]] void fail(std::string_view what, const std::string& path,
                       const std::error_code& error = std::error_code(errno, std::generic_category())) {
  files::fail(what, path, error.message());
}

struct Descriptor {
  int number;
  explicit Descriptor(int opened) : number(opened) {}
  ~Descriptor() {
    if (number >= 0) ::close(number);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return ".";
}

}  // namespace

std::string download_root() { return join(home_folder(), "DownBook"); }

std::string safe_name(std::string name) { return name; }

bool exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool is_directory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool is_link(const std::string& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

void create_directory(const std::string& path) {
  std::error_code error;
  if (!fs::create_directory(path, error) && !error) error = std::make_error_code(std::errc::file_exists);
  if (error) fail("无法创建文件夹", path, error);
}

std::vector<std::string> list_names(const std::string& folder) {
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  if (error) fail("无法读取文件夹", folder, error);
  return names;
}

namespace native {

std::string last_error() { return std::generic_category().message(errno); }

std::FILE* open(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::optional<std::uintmax_t> size(const std::string& path) {
  std::error_code error;
  const std::uintmax_t bytes = fs::file_size(path, error);
  if (error) return std::nullopt;
  return bytes;
}

void remove_all(const std::string& path) {
  // Looks at each entry without following links: a link is removed itself.
  std::error_code error;
  fs::remove_all(path, error);
  if (error) fail("无法删除", path, error);
}

std::optional<std::string> final_path(const std::string& path) {
  std::error_code error;
  fs::path found = fs::canonical(path, error);
  if (error) return std::nullopt;
  return found.string();
}

void copy_file(const std::string& from, const std::string& to, const std::string& shown) {
  const Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat source_status;
  if (source.number < 0 || fstat(source.number, &source_status) != 0) fail("无法读取文件", shown);
  // A new file of the old one's permissions, never an entry that is already there.
  const Descriptor copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source_status.st_mode & 07777));
  if (copy.number < 0) fail("无法打开文件", shown);
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t count = ::read(source.number, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) fail("无法读取文件", shown);
    if (count == 0) return;
    for (ssize_t written = 0; written < count;) {
      const ssize_t more = ::write(copy.number, buffer.data() + written, static_cast<size_t>(count - written));
      if (more < 0 && errno == EINTR) continue;
      if (more < 0) fail("无法写入文件", shown);
      written += more;
    }
  }
}

void start_writing_out(std::FILE* file) {
  // Only a hint: sync() reports what fails.
  (void)sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void sync(std::FILE* file, const std::string& shown) {
  if (fsync(fileno(file)) != 0) fail("无法写入文件", shown);
}

void replace(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) fail("无法写入文件", to);
  // The new name lasts through a power cut once the folder itself is on disk.
  const Descriptor folder(::open(fs::absolute(to).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.number < 0 || fsync(folder.number) != 0) fail("无法写入文件", to);
}

std::optional<std::intptr_t> take_lock(const std::string& path) {
  // The file goes when its lock is dropped; a program that takes the lock
  // just then may hold a file that no longer bears the name, so it checks.
  for (;;) {
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file < 0) fail("无法打开文件", path);
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
      const int reason = errno;
      ::close(file);
      if (reason == EWOULDBLOCK) return std::nullopt;
      fail("无法锁定文件", path, std::error_code(reason, std::generic_category()));
    }
    struct stat held, named;
    if (fstat(file, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return file;
    }
    ::close(file);
  }
}

void drop_lock(const std::string& path, std::intptr_t handle) {
  // Removed while still locked, so that no other program holds it as it goes;
  // a file that stays is simply taken again by the next program.
  ::unlink(path.c_str());
  ::close(static_cast<int>(handle));
}

}  // namespace native
}  // namespace files
