#include "files/replacement.h"

#include <optional>
#include <utility>

#include "files/files.h"
#include "runtime/failure.h"

namespace files {
namespace {

// Where the file's new version was built before the name was fixed in length:
// "." + the name less its extension + ".tm". A merge killed part-way may have
// left one; a book's own names never start with a dot.
std::string earlier_building_name(const std::string& path) {
  const size_t name = path.find_last_of(separator) + 1;  // 0 for a bare name
  const size_t extension = path.rfind('.');
  const size_t stem_end = extension != std::string::npos && extension > name ? extension : path.size();
  std::string earlier = path.substr(0, name);
  earlier.append(".").append(path, name, stem_end - name).append(".tm");
  return earlier;
}

// A hidden file of the program's own for the file `path`, beside it.
std::string hidden_beside(const std::string& path, std::string_view extension) {
  const size_t name = path.find_last_of(separator) + 1;  // 0 for a bare name
  return path.substr(0, name) + hidden_name(std::string_view(path).substr(name), extension);
}

// The lock of the file's replacement, held while its new version is built.
// Not ".lk" alone: a book folder's lock in the download root is named so for
// the folder's name, which may be that of another book's file.
Lock take_lock(Disk& disk, const std::string& path) {
  std::optional<Lock> lock = disk.try_lock(hidden_beside(path, ".tm.lk"));
  if (!lock) throw Replacement::Busy("无法写入文件 " + path + " (另一个窗口正在写入它),请等它写完后重新下载");
  return std::move(*lock);
}

}  // namespace

std::string Replacement::building_name(const std::string& path) { return hidden_beside(path, ".tm"); }

Replacement::Replacement(Disk& disk, const std::string& path)
    : lock_(take_lock(disk, path)), disk_(disk), path_(path), building_(building_name(path)) {
  // Left by a program that was ended part-way, by this version or an earlier one.
  disk_.remove_tree(building_);
  if (const std::string earlier = earlier_building_name(path_); disk_.exists(earlier)) disk_.remove_tree(earlier);
  try {
    const bool old_file = disk_.exists(path_);
    if (old_file) kept_bytes_ = disk_.size(path_).value_or(0);
    file_ = disk_.open_new_version(building_, old_file ? path_ : std::string(), path_);
  } catch (...) {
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
    disk_.remove_tree(building_);
  } catch (...) {
    // Still there: the next replacement of the same file removes it first.
  }
}

void Replacement::commit() {
  file_->sync();
  file_->close();
  disk_.replace(building_, path_);
  committed_ = true;
}

}  // namespace files
