// The fake novel site as a program of its own, for the benchmark: it builds
// books of many chapters of a given size, serves them on 127.0.0.1 and lists
// the chapter addresses, so that downbook and other clients can be timed
// against the same server. It serves until its standard input ends.
//
//   bench_site [--chars N] [--page-bytes N] [--delay-ms N] --book TITLE:CHAPTERS...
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

[[noreturn]] void usage() {
  std::cerr << "usage: bench_site [--chars N] [--page-bytes N] [--delay-ms N] --book TITLE:CHAPTERS...\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int chars = 3000;
  size_t page_bytes = 0;
  long delay_ms = 0;
  std::vector<std::pair<std::string, int>> wanted;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) usage();
    const std::string value = argv[++i];
    if (option == "--chars") chars = std::atoi(value.c_str());
    else if (option == "--page-bytes") page_bytes = std::strtoul(value.c_str(), nullptr, 10);
    else if (option == "--delay-ms") delay_ms = std::atol(value.c_str());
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
  if (!books.front().chapters.empty()) {
    const fake::FakeBook& first = books.front();
    extra = filler(teller, fake::gbk(fake::chapter_page(first, first.chapters.front())).size(), page_bytes);
    site.set_chapter_filler(extra);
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
