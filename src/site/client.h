#pragma once
// The novel site as the program uses it: finding books by title, reading a
// book's chapter list, and reading chapters, several at once. It prints
// nothing and asks nothing; failures are thrown as Failure.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "site/book_record.h"
#include "site/chapter_list.h"
#include "site/page_fetcher.h"
#include "web/http.h"

namespace site {

class Client {
 public:
  // Every request keeps to the limits. The User-Agent of the searches and
  // book pages is drawn here, once, and serves every one of them.
  explicit Client(const http::Limits& limits);

  std::vector<BookRecord> find_books(std::string_view title);
  ChapterList read_chapter_list(const BookRecord& book);

  // The fetchers of one download's workers: worker n reads its chapters with
  // fetcher n, made the first time it reads, with a User-Agent and
  // connections of its own. They end with this object, and what they held
  // goes back to the system.
  class Workers {
   public:
    Workers(const http::Limits& limits, unsigned count);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // The chapter's text, read by `worker` (below the count). Throws Failure.
    std::string read_chapter_text(unsigned worker, const Chapter& chapter);

   private:
    const http::Limits limits_;
    std::vector<std::unique_ptr<PageFetcher>> fetchers_;
  };
  Workers workers(unsigned count) const { return Workers(limits_, count); }

 private:
  const http::Limits limits_;
  PageFetcher fetcher_;  // for the searches and book pages
};

}  // namespace site
