#include "storage/book_folder.h"

#include <cstdio>

#include "files/files.h"
#include "runtime/failure.h"
#include "storage/folder_name.h"

namespace storage {

BookFolder::BookFolder(files::Disk& disk, std::string root, std::string_view title)
    : disk_(disk),
      root_(std::move(root)),
      name_(folder_name(title)),
      path_(files::join(root_, name_)),
      book_path_(files::join(root_, name_ + ".txt")) {}

void BookFolder::make_root() {
  if (!disk_.exists(root_)) return disk_.create_directory(root_);
  if (!disk_.is_directory(root_)) throw Failure(root_ + " 已存在,但不是文件夹");
}

void BookFolder::prepare() {
  // The lock's file lies in the download root, under a hidden name of fixed
  // length that no book's folder or file can have: it fits wherever the
  // folder name fits.
  lock_.reset();
  lock_ = disk_.try_lock(files::join(root_, files::hidden_name(name_, ".lk")));
  if (!lock_) throw Failure("\"" + name_ + "\" 正在由另一个窗口下载,本次不再下载");
  // A book file the merge would refuse is refused now, before anything is
  // downloaded; the merge looks again, since it may change in the meantime.
  merge_target(disk_, root_, path_, book_path_);
  // Only an old book folder is removed; a file of that name is left alone.
  if (disk_.exists(path_)) {
    if (!disk_.is_directory(path_)) throw Failure(name_ + " 已存在,但不是文件夹");
    disk_.remove_tree(path_);
  }
}

void BookFolder::create() { disk_.create_directory(path_); }

ChapterFile BookFolder::open_chapter(int index) { return ChapterFile(*this, chapter_file_name(index)); }

void BookFolder::leave_out(std::string name) {
  std::lock_guard guard(left_out_lock_);
  left_out_.push_back(std::move(name));
}

std::uintmax_t BookFolder::merge(Progress& progress) {
  const std::vector<std::string> left_out = [&] {
    std::lock_guard guard(left_out_lock_);
    return left_out_;
  }();
  return merge_chapters(disk_, root_, path_, book_path_, left_out, progress);
}

void BookFolder::remove() { disk_.remove_tree(path_); }

ChapterFile::ChapterFile(BookFolder& folder, std::string name)
    : folder_(folder), name_(std::move(name)), file_(folder.disk_.open_append(files::join(folder.path(), name_))) {}

ChapterFile::~ChapterFile() {
  if (!file_) return;  // saved, or discarded when saving failed
  try {
    discard();
  } catch (...) {
    // Out of memory as it was left out. It holds nothing, since nothing was
    // written to it, and adds nothing to the book.
  }
}

void ChapterFile::save(std::string_view name, std::string_view text) {
  try {
    std::string chapter(name);
    chapter.append("\n\n").append(text).append("\n");
    file_->write(chapter);
    file_->close();
  } catch (...) {
    const std::string stays = discard();
    if (stays.empty()) throw;
    throw Failure(as_failure(std::current_exception()).what() + (";" + stays + ",这个不完整的文件不会合并到书中"));
  }
  file_.reset();
}

// Closes the file and removes it: nothing when it went, or why it stays, in
// which case the merge leaves it out.
std::string ChapterFile::discard() {
  file_.reset();
  try {
    folder_.disk_.remove_tree(files::join(folder_.path(), name_));
    return {};
  } catch (...) {
    folder_.leave_out(name_);
    return as_failure(std::current_exception()).what();
  }
}

std::string chapter_file_name(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d.txt", index + 1);
  return name;
}

}  // namespace storage
