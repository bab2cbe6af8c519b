#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/disk.h"
#include "runtime/failure.h"
#include "runtime/progress.h"

namespace storage {

// A merge that stopped. The book file is as it was before the merge; the
// chapter files stay in the book folder.
struct MergeFailure : Failure {
  MergeFailure(const Failure& failure, bool book_file_touched)
      : Failure(failure), book_file_touched(book_file_touched) {}
  // A new book had begun to be built beside the book file, and was thrown
  // away before it was whole; false when the merge stopped before building
  // (a book file refused, another window writing it) or once the new book
  // was whole and the book file's place refused it (another program holding
  // the book file, a name the system refuses).
  bool book_file_touched;
};

// The order in which the book folder's entries are merged: chapter files
// (digits and ".txt") by chapter number, then every other entry by name.
std::vector<std::string> merge_order(std::vector<std::string> names);

// Text with each CR LF and each lone CR turned into a line feed.
std::string unify_line_ends(std::string text);

// The file the merge of the book folder `folder` writes for the book file
// `book_path` in the download root `root`: the book file, or the file it
// links to. Throws Failure naming the book file when the merge would refuse
// it: a link that leads out of the root, into the book folder, to one of the
// program's hidden files or to nothing, a read-only file, or one that another
// program holds (Disk::check_not_held).
std::string merge_target(files::Disk& disk, const std::string& root, const std::string& folder,
                         const std::string& book_path);

// Appends the files of `folder` in merge order, less those named in
// `left_out`, to the book file `book_path` in the download root `root`: the
// book file changes in one step or not at all. The bytes the book file held
// before. Whatever stops it is thrown as MergeFailure.
std::uintmax_t merge_chapters(files::Disk& disk, const std::string& root, const std::string& folder,
                              const std::string& book_path, const std::vector<std::string>& left_out,
                              Progress& progress);

}  // namespace storage
