#include "storage/book_folder.h"

#include <cstdio>

#include "files/files.h"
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
  // Only an old book folder is removed; a file of that name is left alone.
  if (disk_.exists(path_)) {
    if (!disk_.is_directory(path_)) throw Failure(name_ + " 已存在,但不是文件夹");
    disk_.remove_tree(path_);
  }
}

void BookFolder::create() { disk_.create_directory(path_); }

std::unique_ptr<files::WritableFile> BookFolder::open_chapter(int index) {
  return disk_.open_append(files::join(path_, chapter_file_name(index)));
}

std::uintmax_t BookFolder::merge(Progress& progress) {
  return merge_chapters(disk_, root_, path_, book_path_, progress);
}

void BookFolder::remove() { disk_.remove_tree(path_); }

std::string chapter_file_name(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d.txt", index + 1);
  return name;
}

}  // namespace storage
