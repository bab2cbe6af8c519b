/*
 * Turns a title into a search address and the site's answers into book records. An answer either
 * has a link to the last result page, which yields the page count and the stem of the result
 * pages' addresses, or describes a single book, which yields its record at once. Each result page
 * then gives one record for every row after the header, built from the row's text and the paths in
 * its markup. Markup that lacks an expected part throws Failure.
 */
#include "site/search_page.h"

#include <cstdio>

#include "runtime/failure.h"
#include "site/site.h"
#include "text/charset.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "text/whole_number.h"

namespace site {
namespace {

// Unicode's white space and the separators 0x1C to 0x1F, but not the plain space, which row_tokens
// deals with before it asks here.
bool is_row_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_path_char(char32_t c) { return c == U'/' || c == U's' || c == U'h' || c == U'u'; }

// One pass over the text: erasing in place would move the rest once for every match.
std::string remove_all(std::string_view text, std::string_view what) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t from = 0;;) {
    const size_t at = text.find(what, from);
    // Without a further match `at` is npos, and the huge length is clipped by substr to what is
    // left of the text.
    kept += text.substr(from, at - from);
    if (at == std::string_view::npos) return kept;
    from = at + what.size();
  }
}

[[noreturn]] void unexpected(std::string_view what) { throw Failure("无法识别的网页内容: " + std::string(what)); }

// A position the page does not have becomes a Failure that tells what was missing.
const html::Node& child(const std::vector<html::Node>& nodes, size_t index, std::string_view what) {
  if (index >= nodes.size()) unexpected(what);
  return nodes[index];
}

}  // namespace

std::string search_key(std::string_view book_name) {
  std::string key;
  // The escapes stand for GB18030 bytes, not UTF-8: 中 is D6 D0 there and becomes %D6%D0, while a
  // space becomes %20.
  for (unsigned char byte : charset::utf8_to_gb18030(book_name)) {
    bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                 byte == '_' || byte == '.' || byte == '-' || byte == '~' || byte == '/';
    if (plain) {
      key += static_cast<char>(byte);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      key += escape;
    }
  }
  return key;
}

std::string search_url(std::string_view book_name) {
  return url + "/modules/article/search.php?searchtype=articlename&searchkey=" + search_key(book_name) +
         "&submit=%CB%D1%CB%F7";
}

html::Document search_answer(const html::Source& page) {
  bool last_link = false;
  bool info = false;
  return html::Document::parse_kept(page, [&](const html::Node& n) {
    // The assignment is meant: it sets the flag and returns true, so only the first such link is
    // kept, and likewise the first info block below.
    if (!last_link && n.name() == "a" && n.has_class("last")) return last_link = true;
    if (!info && n.name() == "div" && n.attribute("id") == "info") return info = true;
    return false;
  });
}

SearchAnswer read_search_answer(const html::Source& page) {
  const html::Document answer = search_answer(page);
  // The link is looked for first, so a page that has both counts as a list of results.
  if (std::optional<html::Node> last_link = answer.find_by_class("a", "last")) {
    const std::string text = last_link->text();
    const std::optional<long long> count = whole_number::parse(text);
    if (!count) throw Failure("无法识别搜索结果的页数: \"" + text + "\"");
    // With no pages the stem is never used: the loop in find_books does not run and the search
    // finds nothing.
    if (*count < 1) return {ResultPages{*count, ""}, std::nullopt};
    if (*count > max_result_pages) {
      throw Failure("搜索结果共 " + std::to_string(*count) + " 页,多于 " + std::to_string(max_result_pages) +
                    " 页,请输入更确切的书名");
    }
    // The digits at the end are the last page's number. An address ending in "page=12" is cut to
    // "page=", and find_books appends 1, 2 and so on up to the count.
    std::optional<std::string> href = last_link->attribute("href");
    if (!href) throw Failure("搜索结果的末页链接没有地址");
    while (!href->empty() && href->back() >= '0' && href->back() <= '9') href->pop_back();
    return {ResultPages{*count, std::move(*href)}, std::nullopt};
  }
  if (std::optional<html::Node> info = answer.find_by_id("div", "info")) return {std::nullopt, single_book_record(*info)};
  throw Failure("搜索结果页面中既没有分页链接也没有书籍信息");
}

std::vector<BookRecord> read_result_page(const html::Source& page) {
  std::vector<BookRecord> books;
  bool header = true;
  // The first row is the header and gives no book. A table with nothing else yields an empty list,
  // which is not a failure; a page without the table is.
  const bool grid = html::Document::read_in_block(page, "table", "grid", "tr", [&](const html::Node& row) {
    if (!header) books.push_back(row_record(row));
    header = false;
  });
  if (!grid) throw Failure("搜索结果页面中没有书籍列表");
  return books;
}

// Reads the block by fixed positions among its children, so a node more or less before them shifts
// what is found.
BookRecord single_book_record(const html::Node& info) {
  const std::vector<html::Node> block = info.children();
  const std::vector<html::Node> heading = child(block, 1, "书籍信息缺少书名").children();
  const html::Node& title = child(heading, 0, "书籍信息缺少书名");
  if (!title.is_text()) unexpected("书名不是文本");
  // The author is the text node that directly follows the start of the heading's second child in
  // document order.
  std::optional<html::Node> author = child(heading, 1, "书籍信息缺少作者").next_in_document();
  if (!author || !author->is_text()) unexpected("书籍信息缺少作者");
  const std::vector<html::Node> links = child(block, 3, "书籍信息缺少书籍链接").children();
  std::optional<std::string> href = child(links, 3, "书籍信息缺少书籍链接").attribute("href");
  if (!href) unexpected("书籍链接没有地址");
  // The first five characters of the address give way to "/shu/": "/abc/12" would become
  // "/shu/12". The order of the fields is the one BookRecord reads by index.
  return {{remove_all(title.text(), " "), remove_all(author->text(), "/ "), "字数不详",
           "/shu/" + std::string(utf8::drop(*href, 5))}};
}

std::vector<std::string> row_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string token;
  for (char32_t c : utf8::decode(text)) {
    // A plain space is dropped without ending the token, so a title with spaces stays one field:
    // "A B", a line break and "C" give "AB" and "C".
    if (c == U' ') continue;
    if (is_row_space(c)) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      utf8::append(token, c);
    }
  }
  // The last token has no white space after it to push it.
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

// Finds each run of the characters / s h u, in whatever order, with digits right behind it:
// "/shu/12.html" gives "/shu/12", and the "h" of "html" is passed over for want of digits.
std::vector<std::string> book_paths(std::string_view text) {
  const std::u32string chars = utf8::decode(text);
  std::vector<std::string> paths;
  size_t i = 0;
  while (i < chars.size()) {
    size_t digits = i;
    while (digits < chars.size() && is_path_char(chars[digits])) ++digits;
    size_t end = digits;
    while (end < chars.size() && unicode::decimal_value(chars[end])) ++end;
    if (digits > i && end > digits) {
      paths.push_back(utf8::encode(std::u32string_view(chars).substr(i, end - i)));
      i = end;
    } else {
      // No start inside this run of path characters can match either.
      i = digits > i ? digits : i + 1;
    }
  }
  return paths;
}

BookRecord row_record(const html::Node& row) {
  std::vector<std::string> tokens = row_tokens(row.text());
  // Five is the least that leaves three tokens after the two removals, as the erase counts three
  // back from the end.
  if (tokens.size() < 5) unexpected("搜索结果行的栏目不足");
  tokens.pop_back();
  tokens.pop_back();
  // Of six tokens 0 to 5, the last two are gone and token 1 goes here, leaving 0, 2 and 3. One
  // path found below then becomes field 3, where BookRecord::path() looks for it.
  tokens.erase(tokens.end() - 3);
  // Searched in the markup, since the row's text does not include the links' addresses.
  for (std::string& path : book_paths(child(row.children(), 1, "搜索结果行缺少书籍链接").markup())) {
    tokens.push_back(std::move(path));
  }
  return {std::move(tokens)};
}

}  // namespace site
