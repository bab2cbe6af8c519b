// Times each page reader on hostile pages, in this process, and says how it
// answered. For bench/hostile.py, which prints it; nothing is asserted.
//
//   bench_parse
//
// Prints one line a case and reader: "seconds READER: OUTCOME  (CASE)".
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "html/document.h"
#include "html/page_memory.h"
#include "html/stretch.h"
#include "runtime/arena.h"
#include "runtime/failure.h"
#include "site/search_page.h"

namespace {

std::string repeated(const std::string& piece, size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

std::string chapter_page(const std::string& before_content) {
  return "<!DOCTYPE html><html><body>" + before_content + "<div id=\"content\">" + std::string(60, 'x') +
         "正文</div></body></html>";
}

// Runs the reader once and prints how long it took and what it gave.
void time_reader(const char* page_name, const char* reader, const std::function<std::string()>& read) {
  const auto start = std::chrono::steady_clock::now();
  std::string outcome;
  try {
    outcome = read();
  } catch (const Failure& failure) {
    outcome = std::string("refused: ") + failure.what();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%8.3f s  %-14s %s  (%s)\n", seconds, reader, outcome.c_str(), page_name);
  std::fflush(stdout);
}

void every_reader(const char* page_name, const std::string& page) {
  html::PageMemory memory;
  time_reader(page_name, "whole tree", [&] {
    html::Document::parse(html::text_source(page));
    return std::string("read");
  });
  time_reader(page_name, "chapter page", [&] {
    const html::PageMemory::Scope scope(memory);
    const bool found = html::read_stretch(html::text_source(page), 1, "<div id=\"content\">", "</div>").has_value();
    return std::string(found ? "content block found" : "no content block") + ", page memory in use " +
           std::to_string(arena::current()->in_use() >> 10) + " KB";
  });
  time_reader(page_name, "book page", [&] {
    const html::PageMemory::Scope scope(memory);
    size_t links = 0;
    html::Document::read_in_block(html::text_source(page), "dl", "zjlist", "a", [&](const html::Node&) { ++links; });
    return std::to_string(links) + " links";
  });
  time_reader(page_name, "search answer", [&] {
    const html::PageMemory::Scope scope(memory);
    const html::Document answer = site::search_answer(html::text_source(page));
    return std::string(answer.find_by_class("a", "last") ? "last link found" : "no last link");
  });
}

}  // namespace

int main() {
  std::string wide_tag = "<p";
  for (int i = 0; i < 40'000; ++i) wide_tag += " a" + std::to_string(i);
  wide_tag += ">";
  // A comment closed by "--!>", as libxml2 closes it, and the next "-->" later in the page.
  every_reader("a tag of 40,000 attributes behind <!-- --!>", chapter_page("<!-- --!>" + wide_tag + "x</p><!-- -->"));
  every_reader("80,000 empty last links",
               "<html><body><a class=\"last\" href=\"/p1\">1</a>" + repeated("<a class=last></a>", 80'000 * 18) +
                   "</body></html>");
  every_reader("29 MB of empty elements before the content block", chapter_page(repeated("<i></i>", 29 << 20)));
  every_reader("the same, a line end after each", chapter_page(repeated("<i></i>\n", 29 << 20)));
  return 0;
}
