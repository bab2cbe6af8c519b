/*
 * Turns each step of a pass into console text. Most methods just write lines, and names and
 * messages from the site pass through from_site first. The two long steps, download and merge,
 * also put a status line into status_, which counting_ended takes away again. That status line is
 * given the caller's progress counts, so counting_ended has to come before those counts are gone.
 */
#include "console/console_reporter.h"

#include <chrono>
#include <cstdio>

#include "console/banner.h"
#include "console/byte_count.h"
#include "console/list_form.h"
#include "terminal/console_lines.h"

namespace console {
namespace {

// Joined piece by piece because the dash takes several bytes in UTF-8, so the string constructor
// that repeats one char cannot build it.
const std::string rule = [] {
  std::string line;
  for (int i = 0; i < 60; ++i) line += "—";
  return line;
}();

// A merge quicker than this shows no status line.
constexpr std::chrono::milliseconds merge_status_delay(500);

void line(std::string_view text) { console_lines::write_line(text); }

// Every text that came from the site goes through it.
using console_lines::from_site;

}  // namespace

void ConsoleReporter::pass_started(const std::string& root) {
  line(banner);
  line("默认下载到\"" + root + "\"文件夹!\n");
  // Written without a line end, so the reader types right after the prompt.
  console_lines::write("请输入想要下载的小说名称(后按回车键):  ");
}

void ConsoleReporter::name_read() { line(" "); }

void ConsoleReporter::name_too_long(std::size_t longest) {
  line("书名过长,最多 " + std::to_string(longest) + " 个字符,请重新输入");
}

void ConsoleReporter::searching() { line("正在获取搜索结果,请稍后..."); }

void ConsoleReporter::nothing_found() { line("未找到相关小说,或输入错误!!"); }

void ConsoleReporter::books_found(const std::vector<site::BookRecord>& books) {
  line("|序号|    |书名|  \t |作者|  \t |字数|  \t |书籍编号|");
  line(rule);
  // Numbered from 0, the same index that choice_index gives back for the answer.
  for (size_t i = 0; i < books.size(); ++i) line("  " + std::to_string(i) + "   " + list_form(books[i].fields));
  line(rule);
}

void ConsoleReporter::choice_asked() { console_lines::write("请选择需要下载的书籍序号: "); }

// Needs a count of at least 1, as count - 1 would wrap around at 0. The console loop asks for a
// choice only when books were found.
void ConsoleReporter::choice_refused(std::size_t count) {
  line("请输入列表中的书籍序号(0 到 " + std::to_string(count - 1) + ",负数从末尾数起)!");
}

void ConsoleReporter::book_chosen(const site::BookRecord& book) {
  line("准备下载小说:  " + list_form(book.fields));
}

void ConsoleReporter::download_root(const std::string& path, bool existed) {
  line(existed ? "\"" + path + "\"  文件夹已存在" : "创建文件夹: " + path);
}

void ConsoleReporter::chapter_list_read() { line("正在收集小说章节信息,稍候...\n"); }

void ConsoleReporter::book_folder_creating(const std::string& name) { line("创建文件夹: " + from_site(name)); }

// Called from a destructor, possibly while an exception is under way, so it must not throw.
// Without a status line it does nothing.
void ConsoleReporter::counting_ended() noexcept { status_.reset(); }

void ConsoleReporter::download_started(std::size_t chapters, const Progress& progress) {
  line("共 " + std::to_string(chapters) + " 章,开始创建多进程进行下载....");
  // emplace destroys a status line still standing before it makes the new one, so there is at most
  // one at a time.
  status_.emplace("已下载", progress, true);
}

void ConsoleReporter::chapter_saving(const site::Chapter& chapter) { line("正在下载: " + from_site(chapter.name)); }

void ConsoleReporter::chapter_failed(const site::Chapter& chapter, const std::exception& failure) {
  // Chapter indexes start at 0 and readers count from 1, so index 0 is shown as chapter 1.
  line("错误信息:  第 " + std::to_string(chapter.index + 1) + " 章 \"" + from_site(chapter.name) + "\" 下载失败: " +
       from_site(failure.what()));
}

void ConsoleReporter::merge_started(const Progress& progress) {
  line("下载完成,开始合并章节,请稍后...");
  status_.emplace("已合并", progress, false, merge_status_delay);
}

// The cause comes first, then what became of the files. The line about the restored book file
// appears only when the merge had touched it; the chapters' folder is named in either case, so the
// reader can find what was downloaded.
void ConsoleReporter::merge_failed(const storage::MergeFailure& failure, const std::string& folder) {
  failed(failure);
  if (failure.book_file_touched) line("书籍文件已恢复为合并前的内容");
  line("已下载的章节保留在 " + from_site(folder));
}

void ConsoleReporter::merge_done() { line("章节合并完成,删除临时文件..."); }

void ConsoleReporter::removal_failed(const std::exception& failure) {
  line("删除临时文件失败 " + from_site(failure.what()));
}

void ConsoleReporter::book_done(const std::optional<std::string>& saved_at, std::size_t chapters,
                                std::size_t missing, std::uintmax_t earlier_bytes) {
  // Printed even when the output is not interactive or no book was saved, unlike the summary
  // below.
  if (missing > 0) line("有 " + std::to_string(missing) + " 章下载失败,书籍文件中缺少这些章节!");
  // For a person at the console: where the book went and what is in it, an
  // earlier download of the title included.
  if (!saved_at || !console_lines::interactive()) return;
  std::string saved = "已保存: " + from_site(*saved_at) + " (" + std::to_string(chapters) + " 章";
  // With 3584 earlier bytes this adds "3.5 KB"; with 0 there was nothing before the new chapters,
  // and the part is left out.
  if (earlier_bytes > 0) saved += ", 接在原有的 " + byte_count(earlier_bytes) + " 之后";
  if (missing > 0) saved += ", 失败 " + std::to_string(missing) + " 章, 详见上方的错误信息";
  line(saved + ")");
}

void ConsoleReporter::download_finished(double seconds) {
  char text[64];
  // snprintf cuts off what does not fit, so even an absurdly long time stays inside the buffer.
  std::snprintf(text, sizeof text, "下载完成,耗时:%.2f 秒!", seconds);
  line(text);
}

void ConsoleReporter::failed(const std::exception& failure) { line("错误信息:  " + from_site(failure.what())); }

}  // namespace console
