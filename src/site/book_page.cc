#include "site/book_page.h"

#include <optional>
#include <string>

#include "runtime/failure.h"
#include "runtime/heap.h"
#include "site/site.h"

namespace site {

// The book page is read link by link, without its whole tree: a book of many
// chapters has a large page, and its tree would outweigh the list.
ChapterList read_chapter_list(PageFetcher& fetcher, const BookRecord& book) {
  const std::string book_url = url + book.path() + ".html";
  ChapterList chapters;
  std::optional<std::string> without_address;  // the text of the first link without href
  const bool found = fetcher.read(book_url, [&](std::string_view text) {
    return html::Document::read_in_block(html::text_source(text), "dl", "zjlist", "a", [&](const html::Node& link) {
      if (without_address) return;
      if (std::optional<std::string> href = link.attribute("href")) {
        chapters.add(link.text(), *href);
      } else {
        without_address = link.text();
      }
    });
  });
  if (!found) throw Failure("书籍页面中没有章节目录: " + book_url);
  if (without_address) throw Failure("章节链接没有地址: " + *without_address);
  // What the page took on the heap goes back to the system before the download.
  heap::give_back_free_memory();
  return chapters;
}

}  // namespace site
