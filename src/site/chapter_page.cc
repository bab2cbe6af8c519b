#include "site/chapter_page.h"

#include <cstdio>
#include <exception>

#include "runtime/failure.h"
#include "site/page_fetcher.h"
#include "terminal/console_lines.h"
#include "files/files.h"
#include "runtime/heap.h"
#include "runtime/pool.h"
#include "text/utf8.h"
#include "html/html.h"

namespace site {
namespace {

constexpr std::string_view opening_tag = "<div id=\"content\">";
constexpr std::string_view closing_tag = "</div>";
constexpr std::string_view line_break = "<br/>";

std::string fetch_chapter_text(const Chapter& a) {
  // The page's tree lives in the worker's page memory, given back as a whole at the end.
  const html::PageMemory::Scope page_scope(page_memory());
  const html::Document page = get_page(a.url);
  const std::vector<html::Node> nodes = page.children();
  std::optional<std::string> text;
  if (nodes.size() > 1) text = chapter_text(nodes[1].markup_through(opening_tag, closing_tag), a.name);
  if (!text) throw Failure("章节页面中没有正文: " + a.url);
  return *text;
}

}  // namespace

std::string chapter_file_name(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d.txt", index + 1);
  return name;
}

std::optional<std::string> chapter_text(std::string_view markup, std::string_view chapter_name) {
  const size_t open = markup.find(opening_tag);
  if (open == std::string_view::npos) return std::nullopt;
  const size_t begin = open + opening_tag.size();
  const size_t end = markup.find(closing_tag, begin);
  if (end == std::string_view::npos) return std::nullopt;

  std::string block;
  block.reserve(end - begin);
  std::string_view rest = markup.substr(begin, end - begin);
  for (size_t at = rest.find(line_break); at != std::string_view::npos; at = rest.find(line_break)) {
    block += rest.substr(0, at);
    rest.remove_prefix(at + line_break.size());
  }
  block += rest;
  return std::string(utf8::drop(block, 53 + utf8::length(chapter_name) + 4));
}

bool down(const Chapter& a) {
  std::string text;
  try {
    text = fetch_chapter_text(a);
  } catch (const std::exception& failure) {
    console_lines::report(Failure("第 " + std::to_string(a.index + 1) + " 章 \"" + a.name + "\" 下载失败: " + failure.what()));
    return false;
  }
  try {
    files::AppendFile file(chapter_file_name(a.index));
    console_lines::write_line("正在下载: " + a.name);
    file.write(a.name + "\n\n" + text + "\n");
    file.close();
  } catch (const std::exception& failure) {
    console_lines::report(failure);
    return false;
  }
  return true;
}

size_t download_all(const ChapterList& zjs_list, Progress& progress) {
  progress.total = zjs_list.size();
  {
    WorkerFetchers fetchers;  // each worker starts fresh, with its own User-Agent
    pool::run_all(zjs_list.size(), pool::worker_count(), [&](size_t i) {
      fetchers.enter();
      if (!down(zjs_list[i])) progress.failed.fetch_add(1);
      progress.done.fetch_add(1);
    });
  }
  // What the workers held goes back to the system before the merge.
  heap::give_back_free_memory();
  return progress.failed.load();
}

}  // namespace site
