#include "files/files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "files/append_file.h"
#include "files/files_native.h"
#include "runtime/failure.h"
#include "runtime/pool.h"

namespace files {

void fail(std::string_view what, const std::string& path, const std::string& reason, std::string_view advice) {
  std::string said(what);
  said.append(" ").append(path).append(" (").append(reason).append(")");
  if (!advice.empty()) said.append(",").append(advice);
  throw Failure(said);
}

using native::last_error;

std::string join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != separator) path += separator;
  path += name;
  return path;
}

std::string hidden_name(std::string_view name, std::string_view extension) {
  // FNV-1a: stable across builds and versions, which the names must be.
  std::uint64_t hash = 0xcbf29ce484222325;
  for (const char c : native::comparable_name(name)) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  std::string hidden = ".";
  hidden.append(digits).append(extension);
  return hidden;
}

std::optional<std::string> final_path(const std::string& path) { return native::final_path(path); }

void remove_tree(const std::string& path) {
  // A link in the folder's place goes by itself: nothing behind it is listed.
  if (is_link(path) || !is_directory(path)) return native::remove_all(path);
  // A book folder holds thousands of files, and each removal mostly waits on
  // the file system: a few threads at once finish several times sooner.
  const std::vector<std::string> names = list_names(path);
  std::mutex lock;
  std::exception_ptr first_failure;
  pool::run_all(names.size(), std::min(4u, pool::worker_count()), [&](unsigned, size_t i) {
    try {
      native::remove_all(join(path, names[i]));
    } catch (...) {
      std::lock_guard guard(lock);
      if (!first_failure) first_failure = std::current_exception();
    }
  });
  if (first_failure) std::rethrow_exception(first_failure);
  native::remove_all(path);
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
