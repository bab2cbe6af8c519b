#pragma once
// The chapters of a book fetched in parallel into their files in the book folder.
#include <cstddef>

#include "console/reporter.h"
#include "runtime/progress.h"
#include "site/chapter_list.h"
#include "site/client.h"
#include "storage/book_folder.h"

namespace console {

// Reads every chapter on a pool of workers, one per processor, and writes
// each into its chapter file; each chapter's file or failure is reported, and
// `progress` counts them as they are handled. The number that failed.
std::size_t download_chapters(site::Client& client, storage::BookFolder& folder, const site::ChapterList& chapters,
                              Reporter& reporter, Progress& progress);

}  // namespace console
