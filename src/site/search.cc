#include "site/search.h"

#include "runtime/failure.h"
#include "site/book_page.h"
#include "site/page_fetcher.h"
#include "site/list_form.h"
#include "site/search_page.h"
#include "text/whole_number.h"
#include "terminal/console_lines.h"
#include "html/html.h"

namespace site::search {
namespace {

const std::string rule = [] {
  std::string line;
  for (int i = 0; i < 60; ++i) line += "—";
  return line;
}();

// Reads records off a page, naming the page when it is not of the expected shape.
template <class Read>
auto read_page(const std::string& address, Read read) {
  try {
    return read();
  } catch (const Failure& failure) {
    throw Failure(std::string(failure.what()) + ": " + address);
  }
}

std::vector<shu> read_result_pages(const html::Node& last_link) {
  std::optional<long long> pages = parse_whole_number(last_link.text());
  if (!pages) throw Failure("无法识别搜索结果的页数: \"" + last_link.text() + "\"");
  std::vector<shu> books_list;
  if (*pages < 1) return books_list;

  std::optional<std::string> href = last_link.attribute("href");
  if (!href) throw Failure("搜索结果的末页链接没有地址");
  std::string base = *href;
  while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();

  for (long long i = 1; i <= *pages; ++i) {
    const std::string address = url + base + std::to_string(i);
    html::Document page = get_page(address);
    std::optional<html::Node> grid = page.find_by_class("table", "grid");
    if (!grid) throw Failure("搜索结果页面中没有书籍列表: " + address);
    std::vector<html::Node> rows = grid->find_all("tr");
    read_page(address, [&] {
      for (size_t r = 1; r < rows.size(); ++r) books_list.push_back(row_record(rows[r]));
    });
  }
  return books_list;
}

void print_listing(const std::vector<shu>& books_list) {
  console_lines::write_line("|序号|    |书名|  \t |作者|  \t |字数|  \t |书籍编号|");
  console_lines::write_line(rule);
  for (size_t i = 0; i < books_list.size(); ++i) {
    console_lines::write_line("  " + std::to_string(i) + "   " + list_form(books_list[i]));
  }
  console_lines::write_line(rule);
}

size_t read_choice(size_t count) {
  for (;;) {
    console_lines::write("请选择需要下载的书籍序号: ");
    std::optional<std::string> answer = console_lines::read_line();
    if (!answer) throw InputClosed{};
    if (std::optional<size_t> index = choice_index(*answer, count)) return *index;
    console_lines::write_line("请输入列表中的书籍序号(0 到 " + std::to_string(count - 1) + ",负数从末尾数起)!");
  }
}

}  // namespace

std::vector<shu> find_books(const std::string& book_name) {
  const std::string address = search_url(book_name);
  console_lines::write_line("正在获取搜索结果,请稍后...");
  // The answer can be a book's own page, with every chapter of the book:
  // only the parts read here are kept of its tree.
  const html::Document answer = get_page_kept(address, [](const html::Node& n) {
    return (n.name() == "a" && n.has_class("last")) || (n.name() == "div" && n.attribute("id") == "info");
  });
  if (std::optional<html::Node> last_link = answer.find_by_class("a", "last")) return read_result_pages(*last_link);
  if (std::optional<html::Node> info = answer.find_by_id("div", "info")) {
    return {read_page(address, [&] { return single_book_record(*info); })};
  }
  throw Failure("搜索结果页面中既没有分页链接也没有书籍信息: " + address);
}

std::optional<size_t> choice_index(const std::string& answer, size_t count) {
  std::optional<long long> number = parse_whole_number(answer);
  if (!number) return std::nullopt;
  const auto total = static_cast<long long>(count);
  if (*number >= 0 && *number < total) return static_cast<size_t>(*number);
  if (*number < 0 && *number >= -total) return static_cast<size_t>(total + *number);
  return std::nullopt;
}

void main(State& state, const std::string& book_name) {
  const std::vector<shu> books_list = find_books(book_name);
  if (books_list.empty()) {
    console_lines::write_line("未找到相关小说,或输入错误!!");
    return;
  }
  print_listing(books_list);
  const shu& select_book = books_list[read_choice(books_list.size())];
  console_lines::write_line("准备下载小说:  " + list_form(select_book));
  hand_over(state, select_book);
}

}  // namespace site::search
