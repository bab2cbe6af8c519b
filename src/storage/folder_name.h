#pragma once
#include <string>
#include <string_view>

namespace storage {

// The title made safe as one folder name under the download root: "\", "/"
// and ":" become "_", and so does every "." before the title's first other
// character; then whatever else the platform refuses in a name is mended
// (files::safe_name). Throws Failure for a title that would give no name.
std::string folder_name(std::string_view title);

}  // namespace storage
