#pragma once
#include <string>
#include <string_view>

namespace storage {

// The title made safe as one folder name under the download root: "\", "/"
// and ":" become "_", and so does every "." before the title's first other
// character; then whatever else the platform refuses in a name is mended
// (files::safe_name). Throws Failure for a title that would give no name.
std::string folder_name(std::string_view title);

// Creates the folder when it is missing (one level) and makes it the working
// directory, saying which of the two it found.
void new_dir(const std::string& name);

}  // namespace storage
