#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// Whole, whatever HOME says: a relative one is taken from the working folder.
std::string home_folder() {
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable != '\0') {
    home = variable;
  } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  }
  if (home.starts_with('/')) return home;
  std::error_code error;
  const fs::path whole = fs::absolute(home.empty() ? fs::path(".") : fs::path(home), error).lexically_normal();
  return error ? "/" : whole.string();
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
  // Most entries are files: unlinked at once, without the look at the entry
  // that the walk below begins with. A folder refuses it.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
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

std::FILE* open_new_version(const std::string& path, const std::string& from, const std::string& shown) {
  // The copy gets the old file's permissions; the bytes go through the
  // descriptor that made it, so that even permissions that refuse writing
  // (which bind no one as root) do not stop the new version.
  std::optional<Descriptor> source;
  mode_t permissions = 0666;
  if (!from.empty()) {
    source.emplace(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat source_status;
    if (source->number < 0 || fstat(source->number, &source_status) != 0) fail("无法读取文件", shown);
    permissions = source_status.st_mode & 07777;
  }
  // O_EXCL: a new file, never an entry that is already there, nor a link's target.
  Descriptor copy(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions));
  if (copy.number < 0) fail("无法打开文件", shown);
  if (source) {
    std::string buffer(1 << 20, '\0');
    for (;;) {
      const ssize_t count = ::read(source->number, buffer.data(), buffer.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) fail("无法读取文件", shown);
      if (count == 0) break;
      for (ssize_t written = 0; written < count;) {
        const ssize_t more = ::write(copy.number, buffer.data() + written, static_cast<size_t>(count - written));
        if (more < 0 && errno == EINTR) continue;
        if (more < 0) fail("无法写入文件", shown);
        written += more;
      }
    }
  }
  std::FILE* file = fdopen(copy.number, "ab");
  if (file == nullptr) fail("无法打开文件", shown);
  copy.number = -1;  // the stream owns it now
  return file;
}

bool is_read_only(const std::string& path) { return ::access(path.c_str(), W_OK) != 0 && errno == EACCES; }

void check_not_held(const std::string&) {
  // An open file never stops a rename over it here.
}

std::string comparable_name(std::string_view name) { return std::string(name); }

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

// A lock file that cannot be opened is none of this program's.
constexpr std::string_view delete_advice = "请删除该文件后重新下载";

std::optional<std::intptr_t> take_lock(const std::string& path) {
  // The file goes when its lock is dropped; a program that takes the lock
  // just then may hold a file that no longer bears the name, so it checks.
  for (;;) {
    // Read access is enough for the lock, so a lock file left read-only is taken all the same.
    const int file = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file < 0) files::fail("无法打开文件", path, last_error(), delete_advice);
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
