#pragma once
#include <string>
#include <string_view>

#include "files/files.h"

namespace storage {

// The title made safe as one folder name under the download root: "\", "/"
// and ":" become "_", and so does every "." before the title's first other
// character; then whatever else the platform refuses in a name is mended
// (files::safe_name). Throws Failure for a title that would give no name.
std::string folder_name(std::string_view title);

// Creates the folder when it is missing (one level) and makes it the working
// directory, saying which of the two it found.
void new_dir(const std::string& name);

// Held from the preparation of a book to the end of its merge, so that a
// second program on the same title touches nothing of it. Its file lies in
// the download root: "." + the folder name + ".lk", a name no book's folder
// or file can have, and no longer than the book file's. Throws Failure when
// another program holds it.
files::Lock lock_book(const std::string& dir, const std::string& folder);

}  // namespace storage
