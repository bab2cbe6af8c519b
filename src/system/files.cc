#include "system/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>

#include "failure.h"
#include "system/files_native.h"
#include "system/pool.h"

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

void remove_tree(const std::string& path) {
  // A book folder holds thousands of files, and each removal mostly waits on
  // the file system: a few threads at once finish several times sooner.
  std::vector<std::string> names = is_directory(path) ? list_names(path) : std::vector<std::string>{};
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

std::uintmax_t length(const std::string& path) {
  if (!exists(path)) return 0;
  const std::optional<std::uintmax_t> size = native::size(path);
  if (!size) fail("无法读取文件长度", path, last_error());
  return *size;
}

void cut_back(const std::string& path, std::uintmax_t kept) {
  if (length(path) > kept) native::truncate(path, kept);
}

// Past this much pending text a write goes to the file.
constexpr size_t flush_size = 1 << 20;

AppendFile::AppendFile(std::string path) : path_(std::move(path)), file_(native::open(path_, "ab")) {
  if (!file_) fail("无法打开文件", path_, last_error());
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);  // the pending text is the buffer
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
}

void AppendFile::close() {
  flush();
  if (std::fclose(file_.release()) != 0) fail("无法写入文件", path_, last_error());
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

}  // namespace files
