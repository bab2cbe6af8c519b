// The fake novel site as a program of its own, for the benchmark: it builds
// books of many chapters of a given size, serves them on 127.0.0.1 and lists
// the chapter addresses, so that downbook and other clients can be timed
// against the same server. It serves until its standard input ends.
//
//   bench_site [--chars N] [--page-bytes N] [--delay-ms N] [--before-content BYTES MARKUP] [--bomb BYTES]
//              [--stacked-bomb BYTES] [--last-links N] [--result-pages N] [--hostile-page WHERE BYTES MARKUP]
//              --book TITLE:CHAPTERS...
//
// Hostile pages, for bench/hostile.py: --before-content puts MARKUP,
// repeated to BYTES bytes, before the content block of every chapter page of
// the first book; --bomb makes each of them a gzip-coded page, small on the
// wire, with BYTES of "x" there, and --stacked-bomb the same coded twice
// ("gzip, gzip"); --last-links makes the search answer for the first book a
// page of N "last page" links, the first of them to the results page that
// lists the book (its title must be ASCII letters and digits), and
// --result-pages one whose last page link says N pages. --hostile-page puts
// MARKUP, repeated to BYTES bytes, in the first book's own page, gzip-coded:
// WHERE is "info" (inside its info block, the page the search answers
// with), "before-info" (before that block) or "first-link" (inside the
// first chapter link of its book page).
//
// Standard output, one item a line:
//   address http://127.0.0.1:PORT       (the proxy address to use)
//   book NUMBER CHAPTERS PAGE_BYTES TITLE  (PAGE_BYTES: first chapter page on the wire)
//   url http://www.shuku.example/...     (CHAPTERS of them, in order)
//   ready
// and, once standard input has ended:
//   requests COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "fake_site/novel_site.h"
#include "fake_site/storyteller.h"

namespace {

// Recommendation lists and ad scripts like those a site puts around a
// chapter, grown until a page of `page_size` bytes would reach `target`.
std::string filler(fake::Storyteller& teller, size_t page_size, size_t target) {
  if (target <= page_size) return "";
  std::string markup = "\n<div class=\"tuijian\"><h3>热门推荐</h3><ul>\n";
  const std::string end = "</ul></div>\n<script type=\"text/javascript\">ad_bottom(); tongji();</script>\n";
  int number = 2000;
  while (page_size + fake::gbk(markup + end).size() < target) {
    for (int i = 0; i < 2; ++i, ++number) {
      markup += "<li><span class=\"s1\">[<a href=\"/xuanhuan/\">玄幻</a>]</span><span class=\"s2\"><a href=\"/shu/" +
                std::to_string(number) + "/\" title=\"" + teller.title() + "\">" + teller.title() +
                "</a></span><span class=\"s4\">" + teller.title() + "</span></li>\n";
    }
  }
  return markup + end;
}

// The page with `piece` repeated to `bytes` bytes put before its content block.
std::string with_markup_before_content(std::string page, size_t bytes, const std::string& piece) {
  std::string before;
  before.reserve(bytes + piece.size());
  while (before.size() < bytes) before += piece;
  return page.insert(page.find("<div id=\"content\""), before);
}

std::string repeated_to(size_t bytes, const std::string& piece) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

// A page sent gzip-coded, so that it is small on the wire, once or twice over.
fake::Response gzip_coded(const std::string& page, int times) {
  fake::Response response = fake::page(page);
  response.precoded = true;
  for (int i = 0; i < times; ++i) response.body = fake::coded(response.body, fake::Coding::gzip);
  response.headers.emplace_back("Content-Encoding", times == 1 ? "gzip" : "gzip, gzip");
  return response;
}

// A search answer of `count` "last page" links, the first to results page 1 for the title.
std::string last_links_answer(const std::string& title, size_t count) {
  std::string answer = "<html><body><div class=\"pagelink\"><a class=\"last\" href=\"/modules/article/search.php?"
                       "searchtype=articlename&amp;searchkey=" + title + "&amp;page=1\">1</a>";
  for (size_t i = 1; i < count; ++i) answer += "<a class=last></a>";
  return answer + "</div></body></html>";
}

[[noreturn]] void usage() {
  std::cerr << "usage: bench_site [--chars N] [--page-bytes N] [--delay-ms N] [--before-content BYTES MARKUP]"
               " [--bomb BYTES] [--stacked-bomb BYTES] [--last-links N] [--result-pages N]"
               " [--hostile-page WHERE BYTES MARKUP] --book TITLE:CHAPTERS...\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int chars = 3000;
  size_t page_bytes = 0;
  long delay_ms = 0;
  size_t before_content_bytes = 0;
  std::string before_content;
  size_t bomb_bytes = 0;
  int bomb_layers = 1;
  size_t last_links = 0;
  std::string result_pages;
  std::string hostile_where;
  size_t hostile_bytes = 0;
  std::string hostile_markup;
  std::vector<std::pair<std::string, int>> wanted;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) usage();
    const std::string value = argv[++i];
    if (option == "--chars") chars = std::atoi(value.c_str());
    else if (option == "--page-bytes") page_bytes = std::strtoul(value.c_str(), nullptr, 10);
    else if (option == "--delay-ms") delay_ms = std::atol(value.c_str());
    else if (option == "--before-content") {
      if (i + 1 >= argc) usage();
      before_content_bytes = std::strtoul(value.c_str(), nullptr, 10);
      before_content = argv[++i];
      if (before_content.empty()) usage();
    } else if (option == "--bomb" || option == "--stacked-bomb") {
      bomb_bytes = std::strtoul(value.c_str(), nullptr, 10);
      bomb_layers = option == "--bomb" ? 1 : 2;
    } else if (option == "--last-links") {
      last_links = std::strtoul(value.c_str(), nullptr, 10);
    } else if (option == "--result-pages") {
      result_pages = value;
    } else if (option == "--hostile-page") {
      if (i + 2 >= argc) usage();
      hostile_where = value;
      hostile_bytes = std::strtoul(argv[++i], nullptr, 10);
      hostile_markup = argv[++i];
      if (hostile_where != "info" && hostile_where != "before-info" && hostile_where != "first-link") usage();
    }
    else if (option == "--book") {
      const size_t colon = value.rfind(':');
      if (colon == std::string::npos) usage();
      wanted.emplace_back(value.substr(0, colon), std::atoi(value.c_str() + colon + 1));
    } else {
      usage();
    }
  }
  if (wanted.empty()) usage();

  fake::Storyteller teller;
  std::vector<fake::FakeBook> books;
  int number = 1001;
  for (const auto& [title, count] : wanted) books.push_back(fake::written_book(teller, number++, title, "测速作者", count, chars));

  fake::NovelSite site;
  site.set_page_delay(std::chrono::milliseconds(delay_ms));
  std::string extra;
  const fake::FakeBook& first = books.front();
  if (!first.chapters.empty()) {
    extra = filler(teller, fake::gbk(fake::chapter_page(first, first.chapters.front())).size(), page_bytes);
    site.set_chapter_filler(extra);
  }
  for (size_t c = 0; c < first.chapters.size() && (before_content_bytes > 0 || bomb_bytes > 0); ++c) {
    const std::string path = "/shu/" + std::to_string(first.number) + "/" + std::to_string(c + 1) + ".html";
    const std::string page = fake::chapter_page(first, first.chapters[c], extra);
    if (bomb_bytes > 0 && bomb_layers == 2) {
      // Gigabytes take a while to code: every chapter gets the first one's page.
      static const fake::Response stacked = [&] {
        const size_t content = page.find("<div id=\"content\"");
        fake::Response twice =
            gzip_coded(fake::gzip_bomb(fake::gbk(page.substr(0, content)), bomb_bytes, 'x', fake::gbk(page.substr(content))).body, 1);
        twice.headers.back().second = "gzip, gzip";
        return twice;
      }();
      site.route(path, stacked);
    } else if (bomb_bytes > 0) {
      const size_t content = page.find("<div id=\"content\"");
      site.route(path, fake::gzip_bomb(fake::gbk(page.substr(0, content)), bomb_bytes, 'x', fake::gbk(page.substr(content))));
    } else {
      site.route(path, fake::page(fake::gbk(with_markup_before_content(page, before_content_bytes, before_content))));
    }
  }
  const std::string answer_path =
      "/modules/article/search.php?searchtype=articlename&searchkey=" + first.title + "&submit=%CB%D1%CB%F7";
  if (last_links > 0) site.route(answer_path, fake::page(fake::gbk(last_links_answer(first.title, last_links))));
  if (!result_pages.empty()) {
    site.route(answer_path, fake::page("<html><body><a class=\"last\" href=\"/r/" + result_pages + "\">" + result_pages +
                                       "</a></body></html>"));
  }
  if (!hostile_where.empty()) {
    std::string page = fake::book_page(first);
    const std::string markup = repeated_to(hostile_bytes, hostile_markup);
    if (hostile_where == "first-link") {
      const size_t link = page.find("<a ", page.find("<dl class=\"zjlist\">"));
      page.insert(page.find('>', link) + 1, markup);
      site.route("/shu/" + std::to_string(first.number) + ".html", gzip_coded(fake::gbk(page), 1));
    } else {
      const size_t info = page.find("<div id=\"info\">");
      page.insert(hostile_where == "info" ? info + std::string_view("<div id=\"info\">").size() : info, markup);
      site.route(answer_path, gzip_coded(fake::gbk(page), 1));
    }
  }
  std::vector<std::string> lines;
  for (fake::FakeBook& book : books) {
    const size_t page_size =
        book.chapters.empty() ? 0 : fake::gbk(fake::chapter_page(book, book.chapters.front(), extra)).size();
    lines.push_back("book " + std::to_string(book.number) + " " + std::to_string(book.chapters.size()) + " " +
                    std::to_string(page_size) + " " + book.title);
    const std::string prefix = "http://www.shuku.example/shu/" + std::to_string(book.number) + "/";
    for (size_t c = 0; c < book.chapters.size(); ++c) lines.push_back("url " + prefix + std::to_string(c + 1) + ".html");
    site.add_book(std::move(book));
  }

  std::string out = "address " + site.proxy() + "\n";
  for (const std::string& line : lines) out += line + "\n";
  out += "ready\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);

  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  std::printf("requests %zu\n", site.requests().size());
  std::fflush(stdout);
  return 0;
}
