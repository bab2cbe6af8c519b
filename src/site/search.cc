#include "site/search.h"

#include <string>

#include "runtime/failure.h"
#include "site/search_page.h"
#include "site/site.h"

namespace site {
namespace {

// No real title search lists more: the result pages of a site past it would
// take the memory, and the listing would be past reading.
constexpr std::size_t max_listing_bytes = std::size_t{16} << 20;

std::size_t bytes_of(const BookRecord& book) {
  std::size_t bytes = 0;
  for (const std::string& field : book.fields) bytes += field.size();
  return bytes;
}

}  // namespace

std::vector<BookRecord> find_books(PageFetcher& fetcher, std::string_view title) {
  const SearchAnswer answer = fetcher.read(search_url(title), read_search_answer);
  if (answer.book) return {*answer.book};
  const ResultPages& pages = *answer.result_pages;
  std::vector<BookRecord> books;
  std::size_t listing_bytes = 0;
  for (long long i = 1; i <= pages.count; ++i) {
    for (BookRecord& book : fetcher.read(url + pages.address_stem + std::to_string(i), read_result_page)) {
      listing_bytes += bytes_of(book);
      if (listing_bytes > max_listing_bytes) throw Failure("搜索结果过多,请输入更确切的书名");
      books.push_back(std::move(book));
    }
  }
  return books;
}

}  // namespace site
