#pragma once
#include <optional>
#include <string>
#include <vector>

#include "runtime/progress.h"

namespace storage {

// The order in which the book folder's entries are merged: chapter files
// (digits and ".txt") by chapter number, then every other entry by name.
std::vector<std::string> merge_order(std::vector<std::string> names);

// Text with each CR LF and each lone CR turned into a line feed.
std::string unify_line_ends(std::string text);

// Appends the book folder's chapter files in order to the book file in the
// download root, then removes the folder. The book file changes in one step
// or not at all; a failed merge keeps the folder. Afterwards the download
// root is the working directory. `progress` counts the files as they go into
// the book. The book file's path, or nothing when the merge failed.
std::optional<std::string> hebing(const std::string& dir, const std::string& find_name, Progress& progress);

}  // namespace storage
