#pragma once
// Fetching the chapters in parallel into numbered chapter files.
#include <optional>
#include <string>
#include <string_view>

#include "site/chapter_list.h"
#include "site/site.h"
#include "runtime/progress.h"

namespace site {

// The chapter file's name: index + 1 with at least five digits, then ".txt".
std::string chapter_file_name(int index);

// The chapter text cut out of a chapter page's markup: the content block with
// every line break tag removed and its lead-in (53 + the name's length + 4
// characters) dropped. Nothing when the markup holds no content block.
std::optional<std::string> chapter_text(std::string_view markup, std::string_view chapter_name);

// Fetches one chapter and writes its file into the working directory.
// Reports a failure on the console and returns false when no file was written.
bool down(const Chapter& a);

// Runs down for every chapter on a pool of workers and returns how many
// failed; `progress` counts them as they are handled.
size_t download_all(const ChapterList& zjs_list, Progress& progress);

}  // namespace site
