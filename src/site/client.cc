/*
 * Gives each use of the site its fetcher: the client's own serves searches and book pages, one for
 * each worker serves a download.
 */
#include "site/client.h"

#include "runtime/heap.h"
#include "site/book_page.h"
#include "site/chapter_page.h"
#include "site/search.h"

namespace site {

Client::Client(const http::Limits& limits) : limits_(limits), fetcher_(limits) {}

std::vector<BookRecord> Client::find_books(std::string_view title) { return site::find_books(fetcher_, title); }

ChapterList Client::read_chapter_list(const BookRecord& book) { return site::read_chapter_list(fetcher_, book); }

Client::Workers::Workers(const http::Limits& limits, unsigned count) : limits_(limits), fetchers_(count) {}

Client::Workers::~Workers() {
  // The fetchers must go first: only memory they have released can be handed back to the system.
  fetchers_.clear();
  heap::give_back_free_memory();
}

std::string Client::Workers::read_chapter_text(unsigned worker, const Chapter& chapter) {
  // Needs no lock as long as one thread at a time uses a worker number, since the vector never
  // changes size while workers read.
  std::unique_ptr<PageFetcher>& fetcher = fetchers_.at(worker);
  if (!fetcher) fetcher = std::make_unique<PageFetcher>(limits_);
  return site::read_chapter_text(*fetcher, chapter);
}

}  // namespace site
