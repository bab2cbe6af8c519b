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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fake_site/novel_site.h"
#include "platform/utf8.h"

namespace {

// Common characters, so the text looks like a novel's to the converters.
const std::string common_characters =
    "的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可下而过天去能对小多然于心学么之都"
    "好看起发当没成只如事把还用第样道想作种开美总从无情己面最女但现前些所同日手又行意动方期它头经长儿回位分爱老因很给名法间斯"
    "知世什两次使身者被高已亲其进此话常与活正感见明问力理尔点文几定本公特做外孩相西果走将月十实向声车全信重三机工物气每并别真"
    "打太新比才便夫再书部水像眼等体却加电主界门利海受听表德少克代员许先口由死安写性马光白或住难望教命花结乐色更拉东神记处让"
    "母父应直字场平报友关放至张认接告入笑内英军候民岁往何度山觉路带万男边风解叫任金快原吃妈变通师立象数四失满战远格士音轻目条"
    "呢病始达深完今提求清王化空业思切怎非找片罗钱紧吗语元喜曾离飞科言干流欢约各即指合反题必该论交终林请医晚制球决传画保读运";
const std::vector<std::string> punctuation = {"，", "，", "，", "。", "。", "！", "？", "：", "“", "”", "、"};

class TextMaker {
 public:
  TextMaker() : characters_(utf8::decode(common_characters)) {}

  std::string characters(int count) {
    std::string out;
    std::uniform_int_distribution<size_t> pick(0, characters_.size() - 1);
    for (int i = 0; i < count; ++i) utf8::append(out, characters_[pick(engine_)]);
    return out;
  }

  // About `count` characters in paragraphs of 40 to 160, punctuation included.
  std::vector<std::string> paragraphs(int count) {
    std::vector<std::string> out;
    std::uniform_int_distribution<int> length(40, 160), clause(4, 14);
    std::uniform_int_distribution<size_t> mark(0, punctuation.size() - 1);
    int left = count;
    while (left > 0) {
      const int size = std::min(left, length(engine_));
      left -= size;
      std::string paragraph;
      for (int used = 0; used < size;) {
        const int words = std::min(size - used, clause(engine_));
        paragraph += characters(std::max(1, words - 1));
        paragraph += punctuation[mark(engine_)];
        used += std::max(2, words);
      }
      out.push_back(std::move(paragraph));
    }
    return out;
  }

 private:
  std::u32string characters_;
  std::mt19937 engine_{20191220};
};

// Recommendation lists and ad scripts like those a site puts around a
// chapter, grown until a page of `page_size` bytes would reach `target`.
std::string filler(TextMaker& text, size_t page_size, size_t target) {
  if (target <= page_size) return "";
  std::string markup = "\n<div class=\"tuijian\"><h3>热门推荐</h3><ul>\n";
  const std::string end = "</ul></div>\n<script type=\"text/javascript\">ad_bottom(); tongji();</script>\n";
  int number = 2000;
  while (page_size + fake::gbk(markup + end).size() < target) {
    for (int i = 0; i < 2; ++i, ++number) {
      markup += "<li><span class=\"s1\">[<a href=\"/xuanhuan/\">玄幻</a>]</span><span class=\"s2\"><a href=\"/shu/" +
                std::to_string(number) + "/\" title=\"" + text.characters(5) + "\">" + text.characters(5) +
                "</a></span><span class=\"s4\">" + text.characters(3) + "</span></li>\n";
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

  TextMaker text;
  std::vector<fake::FakeBook> books;
  int number = 1001;
  for (const auto& [title, count] : wanted) {
    fake::FakeBook book{number++, title, "测速作者", std::to_string(count * chars / 1000) + "K", {}};
    book.chapters.reserve(static_cast<size_t>(count));
    for (int c = 1; c <= count; ++c) {
      book.chapters.push_back({"第" + std::to_string(c) + "章 " + text.characters(4), text.paragraphs(chars), ""});
    }
    books.push_back(std::move(book));
  }

  fake::NovelSite site;
  site.set_chapter_delay(std::chrono::milliseconds(delay_ms));
  std::string extra;
  if (!books.front().chapters.empty()) {
    const fake::FakeBook& first = books.front();
    extra = filler(text, fake::gbk(fake::chapter_page(first, first.chapters.front())).size(), page_bytes);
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
