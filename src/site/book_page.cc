#include "site/book_page.h"

#include <optional>
#include <string>

#include "html/document.h"
#include "runtime/failure.h"
#include "site/site.h"

namespace site {

// The book page is read link by link, without its whole tree: a book of many
// chapters has a large page, and its tree would outweigh the list.
ChapterList read_chapter_list(PageFetcher& fetcher, const BookRecord& book) {
  return fetcher.read(url + book.path() + ".html", [](const html::Source& page) {
    ChapterList chapters;
    std::optional<std::string> without_address;  // the text of the first link without href
    const bool found = html::Document::read_in_block(page, "dl", "zjlist", "a", [&](const html::Node& link) {
      if (without_address) return;
      if (std::optional<std::string> href = link.attribute("href")) {
        chapters.add(link.text(), *href);
      } else {
        without_address = link.text();
      }
    });
    if (!found) throw Failure("书籍页面中没有章节目录");
    if (without_address) throw Failure("章节链接没有地址: " + *without_address);
    return chapters;
  });
}

}  // namespace site
