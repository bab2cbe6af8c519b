#include "console/loop.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "console/banner.h"
#include "console/status_line.h"
#include "runtime/failure.h"
#include "site/chapter_page.h"
#include "site/page_fetcher.h"
#include "site/search.h"
#include "storage/merge.h"
#include "terminal/console_lines.h"
#include "files/files.h"
#include "runtime/progress.h"
#include "runtime/startup.h"
#include "text/utf8.h"

namespace console_loop {
namespace {

// Far past any real title; a longer line is not searched for.
constexpr size_t longest_name = 1000;

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A merge quicker than this shows no status line.
constexpr std::chrono::milliseconds merge_status_delay(500);

// For a person at the console: where the book went and what is in it.
void report_saved(const std::string& book_path, size_t chapters, size_t missing) {
  std::string line = "已保存: " + book_path + " (" + std::to_string(chapters) + " 章";
  if (missing > 0) line += ", 失败 " + std::to_string(missing) + " 章, 详见上方的错误信息";
  console_lines::write_line(line + ")");
}

void download_phase(State& state) {
  const double t0 = now_seconds();
  Progress downloaded;
  size_t missing;
  {
    const StatusLine status("已下载", downloaded, true);
    missing = site::download_all(state.zjs_list, downloaded);
  }
  state.sp = false;
  Progress merged;
  std::optional<std::string> book_path;
  {
    const StatusLine status("已合并", merged, false, merge_status_delay);
    book_path = storage::hebing(state.dir, state.find_name, merged);
  }
  state.book_lock.reset();
  if (missing > 0) {
    console_lines::write_line("有 " + std::to_string(missing) + " 章下载失败,书籍文件中缺少这些章节!");
  }
  if (book_path && console_lines::interactive()) report_saved(*book_path, merged.done.load(), missing);
  const double t1 = now_seconds();
  char line[64];
  std::snprintf(line, sizeof line, "下载完成,耗时:%.2f 秒!", t1 - t0);
  console_lines::write_line(line);
}

}  // namespace

void pass(State& state) {
  console_lines::write_line(banner);
  state.dir = files::download_root();
  console_lines::write_line("默认下载到\"" + state.dir + "\"文件夹!\n");
  console_lines::write("请输入想要下载的小说名称(后按回车键):  ");
  std::optional<std::string> name = console_lines::read_line();
  if (!name) throw InputClosed{};
  state.find_name = *name;
  console_lines::write_line(" ");
  if (utf8::length(state.find_name) > longest_name) {
    console_lines::write_line("书名过长,最多 " + std::to_string(longest_name) + " 个字符,请重新输入");
    return;
  }
  site::search::main(state, state.find_name);
  while (state.sp) download_phase(state);
}

void xunhuan() {
  State state;
  for (;;) {
    try {
      pass(state);
    } catch (const InputClosed&) {
      return;
    } catch (const std::exception& failure) {
      state.sp = false;
      state.book_lock.reset();
      console_lines::report(failure);
    }
  }
}

int run_program(const http::Limits& request_limits) {
  startup::init();
  site::set_request_limits(request_limits);
  site::Usera();  // the console side's User-Agent is drawn once, at start
  xunhuan();
  return 0;
}

}  // namespace console_loop
