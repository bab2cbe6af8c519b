#include "fake_site/novel_site.h"

#include <algorithm>
#include <cstdlib>

#include "text/charset.h"
#include "text/utf8.h"

namespace fake {
namespace {

constexpr std::string_view search_path = "/modules/article/search.php";

const std::string page_head = R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk" />
<meta name="viewport" content="width=device-width, initial-scale=1.0" />
<title>)";

std::string head_end(const std::string& title) {
  return title + R"( - 书库</title>
<link rel="stylesheet" type="text/css" href="/css/style.css" />
<script type="text/javascript" src="/js/jquery.min.js"></script>
<script type="text/javascript">var preview_page = "/"; if (1 < 2 && 3 > 2) { window.status = "&"; }</script>
</head>
<body>
<div class="header"><div class="logo"><a href="/">书库</a></div>
<div class="search"><form action="/modules/article/search.php" method="get"><input type="text" name="searchkey" class="text" /><input type="submit" value="搜索" /></form></div></div>
<div class="nav"><ul>
  <li><a href="/">首页</a></li>
  <li><a href="/xuanhuan/">玄幻小说</a></li>
  <li><a href="/dushi/">都市小说</a></li>
</ul></div>
)";
}

const std::string page_foot = R"(
<div class="footer"><p>本站所有小说为转载作品，所有章节均由网友上传，转载至本站只是为了宣传，让更多读者欣赏。</p></div>
<script type="text/javascript">footer();</script>
</body>
</html>
)";

std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string book_path(const FakeBook& book) { return "/shu/" + std::to_string(book.number); }

std::string chapter_path(const FakeBook& book, size_t index) {
  return book_path(book) + "/" + std::to_string(index + 1) + ".html";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

std::string query_value(const std::string& query, std::string_view name) {
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string_view pair(query.data() + start, end - start);
    if (pair.substr(0, name.size()) == name && pair.size() > name.size() && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    start = end + 1;
  }
  return "";
}

Response not_found() {
  Response response = page(gbk(page_head + head_end("出现错误") + "<div id=\"main\"><h1>404 页面不存在</h1></div>" + page_foot));
  response.status = 404;
  return response;
}

}  // namespace

std::string gbk(std::string_view text) { return charset::utf8_to_gb18030(text); }

std::string lead_in(const std::string& chapter_name) {
  std::string ad = "一秒记住【书库 www.shuku.example】，精彩小说无弹窗免费阅读！";
  while (utf8::length(ad) < 53) ad += "　";
  return ad + chapter_name + "<br />\r\n<br />\r\n";
}

std::string results_page(const std::vector<FakeBook>& rows, int last_page, const std::string& key) {
  std::string body = page_head + head_end("搜索结果") + R"(<div id="main">
<table class="grid" width="100%" align="center">
  <caption>搜索结果</caption>
  <tr align="center">
    <th width="22%">文章名称</th>
    <th width="40%">最新章节</th>
    <th width="15%">作者</th>
    <th width="9%">字数</th>
    <th width="7%">更新</th>
    <th width="7%">状态</th>
  </tr>
)";
  for (const FakeBook& book : rows) {
    std::string latest = book.chapters.empty() ? "暂无章节" : book.chapters.back().name;
    body += "  <tr id=\"nr\">\n    <td class=\"odd\"><a href=\"" + book_path(book) + "/\">" + escape_html(book.title) +
            "</a></td>\n    <td class=\"even\"><a href=\"" + book_path(book) + "/" +
            std::to_string(book.chapters.size()) + ".html\" target=\"_blank\"> " + escape_html(latest) +
            "</a></td>\n    <td class=\"odd\">" + escape_html(book.author) + "</td>\n    <td class=\"even\">" +
            escape_html(book.words) + "</td>\n    <td class=\"odd\" align=\"center\">19-12-20</td>\n"
            "    <td class=\"even\" align=\"center\">连载中</td>\n  </tr>\n";
  }
  std::string link = std::string(search_path) + "?searchtype=articlename&amp;searchkey=" + key + "&amp;page=";
  body += "</table>\n<div class=\"pages\"><div id=\"pagelink\" class=\"pagelink\">\n<em id=\"pagestats\">1/" +
          std::to_string(last_page) + "</em>\n<a href=\"" + link + "1\" class=\"first\">1</a>\n<a href=\"" + link +
          std::to_string(last_page) + "\" class=\"last\">" + std::to_string(last_page) + "</a>\n</div></div>\n</div>";
  return body + page_foot;
}

std::string book_page(const FakeBook& book) {
  std::string body = page_head + head_end(book.title) + R"(<div class="box_con">
<div class="con_top"><a href="/">书库</a> &gt; )" + escape_html(book.title) + R"(</div>
<div id="maininfo">
<div id="info">
<h1>)" + escape_html(book.title) + "<br />/ " + escape_html(book.author) + R"(</h1>
<p>状态：连载中 <a href="/modules/article/addbookcase.php">加入书架</a> <a href="/txt/)" +
                     std::to_string(book.number) + R"(">TXT下载</a></p>
<p>最后更新：2019-12-20</p>
</div>
<div id="intro"><p>这是一本好书。</p></div>
</div>
</div>
<div class="box_con">
<div id="list">
<dl class="zjlist">
<dt>《)" + escape_html(book.title) + "》正文</dt>\n";
  for (size_t i = 0; i < book.chapters.size(); ++i) {
    body += "<dd><a href=\"" + chapter_path(book, i) + "\">" + escape_html(book.chapters[i].name) + "</a></dd>\n";
  }
  return body + "</dl>\n</div>\n</div>" + page_foot;
}

std::string chapter_page(const FakeBook& book, const FakeChapter& chapter, std::string_view filler) {
  std::string text;
  for (size_t i = 0; i < chapter.paragraphs.size(); ++i) {
    if (i > 0) text += "<br />" + chapter.line_end + "<br />" + chapter.line_end;
    text += "&nbsp;&nbsp;&nbsp;&nbsp;" + escape_html(chapter.paragraphs[i]);
  }
  return page_head + head_end(chapter.name + "_" + book.title) + R"(<div class="content_read">
<div class="box_con">
<div class="con_top"><a href="/">书库</a> &gt; <a href=")" + book_path(book) + R"(.html">)" + escape_html(book.title) + R"(</a></div>
<div class="bookname"><h1>)" + escape_html(chapter.name) + R"(</h1>
<div class="bottem1"><a href="/">上一章</a> &larr; <a href=")" + book_path(book) + R"(.html">章节目录</a></div></div>
<div id="content")" + chapter.content_attributes + ">" + lead_in(escape_html(chapter.name)) + text + R"(</div>
<script>read3();</script>
<div class="bottem2"><a href="/">下一章</a></div>
</div>
</div>)" + std::string(filler) + page_foot;
}

NovelSite::NovelSite(int port) : server_([this](const Request& request) { return handle(request); }, port) {}

NovelSite::~NovelSite() { release(); }

void NovelSite::add_book(FakeBook book) {
  std::lock_guard guard(lock_);
  books_.push_back(std::move(book));
  add_pages(books_.back());
}

void NovelSite::add_pages(const FakeBook& book) {
  pages_.try_emplace(book_path(book) + ".html", std::make_shared<const Response>(page(gbk(book_page(book)))));
  for (size_t i = 0; i < book.chapters.size(); ++i) {
    const std::string path = chapter_path(book, i);
    if (pages_.contains(path)) continue;
    pages_.emplace(path, std::make_shared<const Response>(page(gbk(chapter_page(book, book.chapters[i], chapter_filler_)))));
  }
}

void NovelSite::set_single_book_answers(bool on) {
  std::lock_guard guard(lock_);
  single_book_answers_ = on;
}

void NovelSite::set_results_per_page(int count) {
  std::lock_guard guard(lock_);
  results_per_page_ = count;
}

void NovelSite::route(const std::string& path, Response response) {
  std::lock_guard guard(lock_);
  routes_[path] = std::move(response);
}

void NovelSite::set_page_delay(std::chrono::milliseconds delay) {
  std::lock_guard guard(lock_);
  page_delay_ = delay;
}

void NovelSite::hold(const std::string& path) {
  std::lock_guard guard(lock_);
  held_ = path;
}

void NovelSite::release() {
  {
    std::lock_guard guard(lock_);
    held_.clear();
  }
  released_.notify_all();
}

void NovelSite::set_chapter_filler(std::string markup) {
  std::lock_guard guard(lock_);
  chapter_filler_ = std::move(markup);
  pages_.clear();
  for (const FakeBook& book : books_) add_pages(book);
}

Response NovelSite::handle(const Request& request) {
  std::shared_ptr<const Response> found;
  std::chrono::milliseconds delay{0};
  {
    std::unique_lock guard(lock_);
    released_.wait(guard, [&] { return request.path != held_; });
    if (auto route = routes_.find(request.path); route != routes_.end()) return route->second;
    delay = page_delay_;
    const size_t question = request.path.find('?');
    const std::string path = request.path.substr(0, question);
    const auto entry = pages_.find(path);
    if (entry == pages_.end()) {
      Response response = path == search_path && question != std::string::npos
                              ? search(request.path.substr(question + 1))
                              : not_found();
      response.delay = delay;
      return response;
    }
    found = entry->second;
  }
  // The copy of a stored page is made outside the lock, so that answers do not queue on it.
  Response response = *found;
  response.delay = delay;
  return response;
}

Response NovelSite::search(const std::string& query) {
  const std::string key = query_value(query, "searchkey");
  const std::string wanted = charset::gb18030_to_utf8(percent_decode(key));
  std::vector<const FakeBook*> found;
  for (const FakeBook& book : books_)
    if (book.title.find(wanted) != std::string::npos) found.push_back(&book);

  const std::string page_number = query_value(query, "page");
  if (page_number.empty() && found.size() == 1 && single_book_answers_) return page(gbk(book_page(*found[0])));

  const int per_page = results_per_page_;
  const int last_page = std::max(1, static_cast<int>((found.size() + per_page - 1) / per_page));
  const int current = page_number.empty() ? 1 : std::atoi(page_number.c_str());
  std::vector<FakeBook> rows;
  for (size_t i = static_cast<size_t>((current - 1) * per_page); i < found.size() && rows.size() < static_cast<size_t>(per_page); ++i) {
    rows.push_back(*found[i]);
  }
  return page(gbk(results_page(rows, last_page, key)));
}

}  // namespace fake
