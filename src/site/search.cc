#include "site/search.h"

#include "html/page_memory.h"
#include "runtime/failure.h"
#include "site/search_page.h"
#include "site/site.h"
#include "text/whole_number.h"

namespace site {
namespace {

// Reads records off a page, naming the page when it is not of the expected shape.
template <class Read>
auto read_page(const std::string& address, Read read) {
  try {
    return read();
  } catch (const Failure& failure) {
    throw Failure(std::string(failure.what()) + ": " + address);
  }
}

std::vector<BookRecord> read_result_pages(PageFetcher& fetcher, const html::Node& last_link) {
  std::optional<long long> pages = whole_number::parse(last_link.text());
  if (!pages) throw Failure("无法识别搜索结果的页数: \"" + last_link.text() + "\"");
  std::vector<BookRecord> books;
  if (*pages < 1) return books;

  std::optional<std::string> href = last_link.attribute("href");
  if (!href) throw Failure("搜索结果的末页链接没有地址");
  std::string base = *href;
  while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();

  for (long long i = 1; i <= *pages; ++i) {
    const std::string address = url + base + std::to_string(i);
    // The page's tree lives in the fetcher's page memory, within what a page may take.
    const html::PageMemory::Scope page_scope(fetcher.page_memory());
    html::Document page = fetcher.get_page(address);
    std::optional<html::Node> grid = page.find_by_class("table", "grid");
    if (!grid) throw Failure("搜索结果页面中没有书籍列表: " + address);
    std::vector<html::Node> rows = grid->find_all("tr");
    read_page(address, [&] {
      for (size_t r = 1; r < rows.size(); ++r) books.push_back(row_record(rows[r]));
    });
  }
  return books;
}

}  // namespace

std::vector<BookRecord> find_books(PageFetcher& fetcher, std::string_view title) {
  const std::string address = search_url(title);
  const html::Document answer = fetcher.read(address, search_answer);
  if (std::optional<html::Node> last_link = answer.find_by_class("a", "last")) {
    return read_result_pages(fetcher, *last_link);
  }
  if (std::optional<html::Node> info = answer.find_by_id("div", "info")) {
    return {read_page(address, [&] { return single_book_record(*info); })};
  }
  throw Failure("搜索结果页面中既没有分页链接也没有书籍信息: " + address);
}

}  // namespace site
