#include "site/book_page.h"

#include "runtime/failure.h"
#include "site/page_fetcher.h"
#include "storage/folder_name.h"
#include "terminal/console_lines.h"
#include "files/files.h"
#include "runtime/heap.h"
#include "html/html.h"

namespace site {
namespace {

const std::string& field(const shu& record, size_t index) {
  if (record.size() <= index) throw Failure("所选书籍的信息不完整,找不到书籍地址");
  return record[index];
}

// The book page is read link by link, without its whole tree: a book of many
// chapters has a large page, and its tree would outweigh the list.
ChapterList read_chapter_list(const std::string& book_url) {
  ChapterList chapters;
  std::optional<std::string> without_address;  // the text of the first link without href
  const bool found = read_fetched(book_url, [&](std::string_view text) {
    return html::Document::read_in_block(text, "dl", "zjlist", "a", [&](const html::Node& link) {
      if (without_address) return;
      if (std::optional<std::string> href = link.attribute("href")) {
        chapters.add(link.text(), *href);
      } else {
        without_address = link.text();
      }
    });
  });
  if (!found) throw Failure("书籍页面中没有章节目录: " + book_url);
  if (without_address) throw Failure("章节链接没有地址: " + *without_address);
  // What the page took on the heap goes back to the system before the download.
  heap::give_back_free_memory();
  return chapters;
}

}  // namespace

void hand_over(State& state, const shu& select_book) {
  // A title that gives no folder name stops here, before anything is created.
  storage::folder_name(field(select_book, 0));
  storage::new_dir(state.dir);
  state.find_name = select_book[0];
  get_book(state, select_book);
}

void get_book(State& state, const shu& select_book) {
  const std::string folder = storage::folder_name(field(select_book, 0));
  const std::string book_url = url + field(select_book, 3) + ".html";
  ChapterList chapters = read_chapter_list(book_url);
  console_lines::write_line("正在收集小说章节信息,稍候...\n");
  state.zjs_list = std::move(chapters);

  state.book_lock.reset();
  state.book_lock = storage::lock_book(state.dir, folder);
  // Only an old book folder is removed; a file of that name is left alone.
  if (files::exists(folder)) {
    if (!files::is_directory(folder)) throw Failure(folder + " 已存在,但不是文件夹");
    files::remove_tree(folder);
  }
  storage::new_dir(folder);
  console_lines::write_line("共 " + std::to_string(state.zjs_list.size()) + " 章,开始创建多进程进行下载....");
  state.sp = true;
}

}  // namespace site
