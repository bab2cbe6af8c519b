#pragma once
// The fake novel site: books with chapters, served as GB18030 pages shaped
// like the real site's (search answers, result pages, book pages, chapter
// pages), plus fixed routes for pages a test wants to break on purpose.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fake_site/server.h"

namespace fake {

struct FakeChapter {
  std::string name;
  std::vector<std::string> paragraphs;
  std::string content_attributes;  // extra attributes on the content division, e.g. " class=\"x\""
  std::string line_end = "\r\n";  // after each line break tag of the text on the chapter's page
};

struct FakeBook {
  int number = 0;  // the book path is "/shu/" and this number
  std::string title;
  std::string author;
  std::string words = "120K";
  std::vector<FakeChapter> chapters;
};

// The page bodies, as UTF-8 text; `gbk` encodes them for the wire.
std::string gbk(std::string_view text);
std::string results_page(const std::vector<FakeBook>& rows, int last_page, const std::string& key);
std::string book_page(const FakeBook& book);
// `filler` is markup put after the chapter's own block, as a site's
// recommendation lists and ad scripts are.
std::string chapter_page(const FakeBook& book, const FakeChapter& chapter, std::string_view filler = {});
// The lead-in that the site puts before the chapter text: 53 characters, the
// chapter's name and 4 more.
std::string lead_in(const std::string& chapter_name);

class NovelSite {
 public:
  explicit NovelSite(int port = 0);  // 0: a free port
  ~NovelSite();  // answers what is held, then stops

  void add_book(FakeBook book);
  // A search that finds exactly one book answers with that book's own page.
  void set_single_book_answers(bool on);
  void set_results_per_page(int count);
  // Serves this response for the path (and query) instead of the site's own page.
  void route(const std::string& path, Response response);
  // Every page of the site's own is answered after this delay; none by default.
  void set_page_delay(std::chrono::milliseconds delay);
  // Markup put on every chapter page after the chapter's own block; none by default.
  void set_chapter_filler(std::string markup);
  // Requests for `path` get their answer only once release() is called: a
  // download that holds one of them is still under way, however long the
  // test takes meanwhile.
  void hold(const std::string& path);
  void release();

  std::string proxy() const { return server_.address(); }
  std::vector<Request> requests() const { return server_.requests(); }
  void clear_requests() { server_.clear_requests(); }
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    return server_.wait_for_requests(count, limit);
  }

 private:
  Response handle(const Request& request);
  Response search(const std::string& query);
  void add_pages(const FakeBook& book);  // with the lock held

  mutable std::mutex lock_;
  std::vector<FakeBook> books_;
  std::map<std::string, Response> routes_;
  // Book and chapter pages by path, encoded once when the book is added; the
  // first book added wins a path.
  std::unordered_map<std::string, std::shared_ptr<const Response>> pages_;
  std::chrono::milliseconds page_delay_{0};
  std::string chapter_filler_;
  std::string held_;  // empty: none
  std::condition_variable released_;
  bool single_book_answers_ = true;
  int results_per_page_ = 20;
  Server server_;  // last: it stops before the rest goes away
};

}  // namespace fake
