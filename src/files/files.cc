#include "files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "runtime/failure.h"
#include "files/files_native.h"
#include "runtime/pool.h"

namespace files {

void fail(std::string_view what, const std::string& path, const std::string& reason) {
  throw Failure(std::string(what) + " " + path + " (" + reason + ")");
}

using native::last_error;

std::string join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != separator) path += separator;
  path += name;
  return path;
}

std::optional<std::string> final_path(const std::string& path) { return native::final_path(path); }

void remove_tree(const std::string& path) {
  // A link in the folder's place goes by itself: nothing behind it is listed.
  if (is_link(path) || !is_directory(path)) return native::remove_all(path);
  // A book folder holds thousands of files, and each removal mostly waits on
  // the file system: a few threads at once finish several times sooner.
  const std::vector<std::string> names = list_names(path);
  std::mutex lock;
  std::optional<Failure> first_failure;
  pool::run_all(names.size(), std::min(4u, pool::worker_count()), [&](size_t i) {
    try {
      native::remove_all(join(path, names[i]));
    } catch (const Failure& failure) {
      std::lock_guard guard(lock);
      if (!first_failure) first_failure = failure;
    }
  });
  if (first_failure) throw *first_failure;
  native::remove_all(path);
}

// Past this much pending text a write goes to the file.
constexpr size_t flush_size = 1 << 20;

AppendFile::AppendFile(std::string path) : path_(std::move(path)), file_(native::open(path_, "ab")) {
  if (!file_) fail("无法打开文件", path_, last_error());
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);  // the pending text is the buffer
}

AppendFile::AppendFile(const std::string& path, std::string shown) : AppendFile(path) {
  path_ = std::move(shown);
  durable_ = true;
}

AppendFile::~AppendFile() {
  if (!file_) return;
  std::fwrite(pending_.data(), 1, pending_.size(), file_.get());
}

void AppendFile::write(std::string_view text) {
  if constexpr (line_end == "\n") {
    pending_ += text;
  } else {
    for (char c : text) c == '\n' ? pending_ += line_end : pending_ += c;
  }
  if (pending_.size() >= flush_size) flush();
}

void AppendFile::flush() {
  const bool written = std::fwrite(pending_.data(), 1, pending_.size(), file_.get()) == pending_.size();
  pending_.clear();  // a failed piece is not tried again
  if (!written) fail("无法写入文件", path_, last_error());
  if (durable_) native::start_writing_out(file_.get());
}

void AppendFile::close() {
  flush();
  if (std::fclose(file_.release()) != 0) fail("无法写入文件", path_, last_error());
}

void AppendFile::sync() {
  flush();
  native::sync(file_.get(), path_);
}

std::string read_bytes(const std::string& path) {
  FileHandle file(native::open(path, "rb"));
  if (!file) fail("无法打开文件", path, last_error());
  // Read straight into a string of the file's size, then whatever may have been added since.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::string bytes;
  if (const std::optional<std::uintmax_t> size = native::size(path)) bytes.resize(*size);
  size_t filled = std::fread(bytes.data(), 1, bytes.size(), file.get());
  char more[4096];
  for (size_t count; (count = std::fread(more, 1, sizeof more, file.get())) > 0;) {
    bytes.resize(filled);
    bytes.append(more, count);
    filled = bytes.size();
  }
  if (std::ferror(file.get())) fail("无法读取文件", path, last_error());
  bytes.resize(filled);
  return bytes;
}

std::string Replacement::building_name(const std::string& path) {
  const size_t name = path.find_last_of(separator) + 1;  // 0 for a bare name
  const size_t extension = path.rfind('.');
  const size_t stem_end = extension != std::string::npos && extension > name ? extension : path.size();
  return path.substr(0, name) + "." + path.substr(name, stem_end - name) + ".tm";
}

Replacement::Replacement(const std::string& path) : path_(path), building_(building_name(path)) {
  remove_tree(building_);  // left by a program that was ended part-way
  try {
    if (exists(path_)) native::copy_file(path_, building_, path_);
    file_.emplace(building_, path_);
  } catch (const Failure&) {
    discard();
    throw;
  }
}

Replacement::~Replacement() {
  if (!committed_) discard();
}

void Replacement::discard() noexcept {
  file_.reset();
  try {
    remove_tree(building_);
  } catch (const Failure&) {
    // Still there: the next replacement of the same file removes it first.
  }
}

void Replacement::commit() {
  file_->sync();
  file_->close();
  native::replace(building_, path_);
  committed_ = true;
}

std::optional<Lock> Lock::try_take(const std::string& path) {
  const std::optional<std::intptr_t> handle = native::take_lock(path);
  if (!handle) return std::nullopt;
  return Lock(path, *handle);
}

Lock::Lock(Lock&& other) noexcept : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

Lock& Lock::operator=(Lock&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) native::drop_lock(path_, handle_);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

Lock::~Lock() {
  if (handle_ != -1) native::drop_lock(path_, handle_);
}

}  // namespace files
