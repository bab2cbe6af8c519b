#include "files/replacement.h"

#include "files/files.h"
#include "runtime/failure.h"

namespace files {

std::string Replacement::building_name(const std::string& path) {
  const size_t name = path.find_last_of(separator) + 1;  // 0 for a bare name
  const size_t extension = path.rfind('.');
  const size_t stem_end = extension != std::string::npos && extension > name ? extension : path.size();
  return path.substr(0, name) + "." + path.substr(name, stem_end - name) + ".tm";
}

Replacement::Replacement(Disk& disk, const std::string& path)
    : disk_(disk), path_(path), building_(building_name(path)) {
  disk_.remove_tree(building_);  // left by a program that was ended part-way
  try {
    if (disk_.exists(path_)) disk_.copy_file(path_, building_, path_);
    file_ = disk_.open_new_version(building_, path_);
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
    disk_.remove_tree(building_);
  } catch (const Failure&) {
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
