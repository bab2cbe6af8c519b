#pragma once
// A book's place on disk: the download root, the book folder in it where the
// chapter files are written, and the book file they are merged into. Every
// path is worked out once, from the root and the title, and is whole.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/disk.h"
#include "files/lock.h"
#include "runtime/progress.h"
#include "storage/merge.h"

namespace storage {

class BookFolder {
 public:
  // Throws Failure for a title that gives no folder name.
  BookFolder(files::Disk& disk, std::string root, std::string_view title);

  const std::string& root() const { return root_; }
  const std::string& name() const { return name_; }  // the folder name
  const std::string& path() const { return path_; }
  const std::string& book_path() const { return book_path_; }

  bool root_exists() const { return disk_.exists(root_); }
  // Creates the download root when it is missing; throws Failure when
  // something that is no folder bears its name.
  void make_root();

  // Takes the book's lock, which keeps a second program off this title until
  // the object ends, and removes an old book folder. Throws Failure, touching
  // nothing, when another program holds the lock or a file that is no folder
  // bears the folder's name.
  void prepare();
  // Creates the book folder, fresh and empty after prepare().
  void create();

  // The chapter file of the chapter at this index (counted from 0), opened
  // for appending: index + 1 with at least five digits, then ".txt".
  std::unique_ptr<files::WritableFile> open_chapter(int index);

  // Appends the book folder's files in chapter order to the book file; the
  // book file changes in one step or not at all. `progress` counts the files
  // as they go into the book. The bytes the book file held before, which now
  // come first in it. Throws MergeFailure.
  std::uintmax_t merge(Progress& progress);

  // Removes the book folder with everything in it. Throws Failure.
  void remove();

 private:
  files::Disk& disk_;
  const std::string root_;
  const std::string name_;
  const std::string path_;
  const std::string book_path_;
  std::optional<files::Lock> lock_;
};

// The chapter file's name: index + 1 with at least five digits, then ".txt".
std::string chapter_file_name(int index);

}  // namespace storage
