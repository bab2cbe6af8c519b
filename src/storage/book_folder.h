#pragma once
// A book's place on disk: the download root, the book folder in it where the
// chapter files are written, and the book file they are merged into. Every
// path is worked out once, from the root and the title, and is whole.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/disk.h"
#include "files/lock.h"
#include "runtime/progress.h"
#include "storage/merge.h"

namespace storage {

class BookFolder;

// One chapter's file in the book folder, whole or absent: the chapter's name,
// an empty line and its text once save() has written and closed it. Until
// then it is no chapter: when saving fails, or the object goes unsaved, the
// file is removed, and one that cannot be removed is left out of the merge.
class ChapterFile {
 public:
  ~ChapterFile();
  ChapterFile(const ChapterFile&) = delete;
  ChapterFile& operator=(const ChapterFile&) = delete;

  // Writes the chapter and closes the file; called once. Throws Failure
  // naming the file, which also says so when what was written of it stays.
  void save(std::string_view name, std::string_view text);

 private:
  friend class BookFolder;
  ChapterFile(BookFolder& folder, std::string name);
  std::string discard();

  BookFolder& folder_;
  const std::string name_;  // in the book folder
  std::unique_ptr<files::WritableFile> file_;  // open until saved or discarded
};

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
  // nothing, when another program holds the lock, the merge would refuse the
  // book file (merge_target) or a file that is no folder bears the folder's name.
  void prepare();
  // Creates the book folder, fresh and empty after prepare().
  void create();

  // The file of the chapter at this index (counted from 0), made in the book
  // folder and opened: chapter_file_name(index). Throws Failure. Chapter files
  // are opened, saved and discarded on several threads at once.
  ChapterFile open_chapter(int index);

  // Appends the book folder's files in chapter order to the book file,
  // leaving out the chapter files that were not saved whole and stayed; the
  // book file changes in one step or not at all. `progress` counts the files
  // as they go into the book. The bytes the book file held before, which now
  // come first in it. Throws MergeFailure.
  std::uintmax_t merge(Progress& progress);

  // Removes the book folder with everything in it. Throws Failure.
  void remove();

 private:
  friend class ChapterFile;
  void leave_out(std::string name);

  files::Disk& disk_;
  const std::string root_;
  const std::string name_;
  const std::string path_;
  const std::string book_path_;
  std::optional<files::Lock> lock_;
  std::mutex left_out_lock_;
  std::vector<std::string> left_out_;  // names of chapter files not saved whole that stayed
};

// The chapter file's name: index + 1 with at least five digits, then ".txt".
std::string chapter_file_name(int index);

}  // namespace storage
