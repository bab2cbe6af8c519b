// downbook.exe on a terminal: under wine, a program started on a
// pseudo-terminal gets a real console, which wine's console host draws on the
// terminal. The status line and the saved book's line show there as on a
// Windows console.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "console/download_pass.h"
#include "console/screen.h"
#include "fake_site/terminal_program.h"
#include "text/unicode.h"
#include "wine/wine_machine.h"

namespace downbook_test {
namespace {

using namespace std::chrono_literals;

TEST(WindowsTerminal, TheStatusLineStaysUnderWholeLinesAndTheSavedBookIsNamed) {
  if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  fake::NovelSite site;
  const fake::FakeBook book = sample_book(41, "星河长歌", 300);
  site.add_book(book);
  site.set_page_delay(20ms);
  wine::Machine machine(true);
  fake::Command command = machine.command({DOWNBOOK_WINDOWS_EXE}, site.proxy());
  command.env.push_back("TERM=xterm");
  fake::TerminalProgram program(command, {24, 80});

  ASSERT_TRUE(program.wait_for("(后按回车键):", 120s));
  program.type(book.title + "\r");
  // Wine's console host may hold back what the program wrote until the next
  // key comes; the choice is typed ahead all the same and read in its turn.
  program.wait_for("请选择需要下载的书籍序号:", 3s);
  program.type("0\r");
  ASSERT_TRUE(program.wait_for("下载完成,耗时", 120s));
  program.type("\x03");  // Ctrl-C ends the program
  EXPECT_NE(program.wait_exit(30s), -1);

  const Screen screen(program.output());
  std::multiset<std::string> expected_lines;
  for (const fake::FakeChapter& chapter : book.chapters) expected_lines.insert("正在下载: " + chapter.name);
  const std::vector<std::string>& lines = screen.lines();
  const auto first = std::find(lines.begin(), lines.end(), "共 300 章,开始创建多进程进行下载....");
  const auto last = std::find(first, lines.end(), "下载完成,开始合并章节,请稍后...");
  ASSERT_NE(last, lines.end());
  EXPECT_EQ(std::multiset<std::string>(first + 1, last), expected_lines);
  ASSERT_GE(std::distance(last, lines.end()), 4);
  EXPECT_EQ(last[1], "章节合并完成,删除临时文件...");
  EXPECT_EQ(last[2], "已保存: D:\\DownBook\\星河长歌.txt (300 章)");
  EXPECT_TRUE(last[3].starts_with("下载完成,耗时:"));

  ASSERT_FALSE(screen.erased().empty());
  bool reached_total = false;
  for (const std::string& status : screen.erased()) {
    if (!status.starts_with("已下载 ")) continue;
    EXPECT_LT(unicode::columns(status), 80u) << status;
    reached_total |= status.starts_with("已下载 300/300 章 (100%) · 失败 0");
  }
  EXPECT_TRUE(reached_total);
  EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook/星河长歌.txt"), windows_book(book));
}

}  // namespace
}  // namespace downbook_test
