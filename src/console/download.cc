#include "console/download.h"

#include <exception>
#include <string>

#include "runtime/failure.h"
#include "runtime/pool.h"

namespace console {
namespace {

// One chapter into its file, by the worker given; false when it was not
// saved whole. Whatever a chapter throws is reported as that chapter's failure;
// what the reporter itself throws ends the download (the pool hands it on).
bool download_chapter(site::Client::Workers& workers, unsigned worker, const site::ChapterList& chapters,
                      std::size_t index, storage::BookFolder& folder, Reporter& reporter) {
  const site::Chapter chapter = chapters[index];
  std::string text;
  try {
    text = workers.read_chapter_text(worker, chapter);
  } catch (...) {
    reporter.chapter_failed(chapter, as_failure(std::current_exception()));
    return false;
  }
  try {
    storage::ChapterFile file = folder.open_chapter(chapter.index);
    reporter.chapter_saving(chapter);
    file.save(chapter.name, text);
    return true;
  } catch (...) {
    reporter.failed(as_failure(std::current_exception()));
    return false;
  }
}

}  // namespace

std::size_t download_chapters(site::Client& client, storage::BookFolder& folder, const site::ChapterList& chapters,
                              Reporter& reporter, Progress& progress) {
  progress.total = chapters.size();
  const unsigned worker_count = pool::worker_count();
  site::Client::Workers workers = client.workers(worker_count);
  pool::run_all(chapters.size(), worker_count, [&](unsigned worker, std::size_t index) {
    if (!download_chapter(workers, worker, chapters, index, folder, reporter)) progress.failed.fetch_add(1);
    progress.done.fetch_add(1);
  });
  return progress.failed.load();
}

}  // namespace console
