// downbook.exe on a terminal: under wine, a program started on a
// pseudo-terminal gets a real console, which wine's console host draws on the
// terminal. The status line and the saved book's line show there as on a
// Windows console, what the site sends shows no control, and Ctrl-C leaves
// the terminal tidy. wine's console passes the program's escape sequences
// through to the terminal as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "console/download_pass.h"
#include "console/screen.h"
#include "fake_site/terminal_program.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "wine/wine_machine.h"

namespace downbook_test {
namespace {

using namespace std::chrono_literals;

const std::string name_prompt = "(后按回车键):";  // its last spaces are the console's cursor moves
const std::string choice_prompt = "请选择需要下载的书籍序号:";

// downbook.exe on a terminal of 24 rows by 80 columns, in the modes wine's console sets (see wine::in_console_modes).
fake::Command on_terminal(const wine::Machine& machine, const fake::NovelSite& site) {
  fake::Command command = machine.command({DOWNBOOK_WINDOWS_EXE}, site.proxy());
  command.env.push_back("TERM=xterm");
  return wine::in_console_modes(std::move(command));
}

// Types the title and, once asked, the choice of its book; false when no choice was asked for.
bool choose(fake::TerminalProgram& program, const std::string& title) {
  const size_t from = program.output().size();
  program.type(title + "\r");
  if (!program.wait_for(choice_prompt, 60s, from)) return false;
  program.type("0\r");
  return true;
}

TEST(WindowsTerminal, TheStatusLineStaysUnderWholeLinesAndTheSavedBookIsNamed) {
  if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  fake::NovelSite site;
  const fake::FakeBook book = sample_book(41, "星河长歌", 300);
  site.add_book(book);
  site.set_page_delay(20ms);
  wine::Machine machine(true);
  fake::TerminalProgram program(on_terminal(machine, site), {24, 80});

  ASSERT_TRUE(program.wait_for(name_prompt, 120s));
  ASSERT_TRUE(choose(program, book.title));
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

// Keys typed while no prompt waits for them are neither shown nor read: a
// stray answer typed in one piece with the title, which waits in the
// console's input while the search runs, and Enter and another title typed
// in the download, which the next prompts would read before the title typed
// at the prompt after the download.
TEST(WindowsTerminal, KeysTypedWhileNoPromptWaitsAreNeitherShownNorRead) {
  if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  fake::NovelSite site;
  const fake::FakeBook book = sample_book(43, "长夜", 600);
  const fake::FakeBook other = sample_book(44, "星河长歌", 3);
  site.add_book(book);
  site.add_book(other);
  site.set_page_delay(100ms);  // a download of some seconds
  wine::Machine machine(true);
  fake::TerminalProgram program(on_terminal(machine, site), {24, 80});
  ASSERT_TRUE(program.wait_for(name_prompt, 120s));
  ASSERT_TRUE(choose(program, book.title + "\rx"));
  ASSERT_TRUE(program.wait_for("已下载 ", 60s));  // the first status line
  program.type("\r" + other.title + "\r");
  ASSERT_TRUE(program.wait_for("下载完成,耗时", 120s));
  ASSERT_TRUE(program.wait_for(name_prompt, 30s, program.output().find("下载完成,耗时")));
  const size_t next_pass = program.output().size();
  program.type(book.title + "\r");
  ASSERT_TRUE(program.wait_for(choice_prompt, 60s, next_pass));
  program.type("\x03");  // the end, whose status is not in question here
  program.wait_exit(30s);

  const std::string output = program.output();
  EXPECT_EQ(output.find(other.title), std::string::npos) << output;
  const Screen screen(output);
  const std::vector<std::string>& lines = screen.lines();
  const auto first = std::find(lines.begin(), lines.end(), "共 600 章,开始创建多进程进行下载....");
  const auto last = std::find(first, lines.end(), "下载完成,开始合并章节,请稍后...");
  ASSERT_NE(last, lines.end());
  std::multiset<std::string> expected_lines;
  for (const fake::FakeChapter& chapter : book.chapters) expected_lines.insert("正在下载: " + chapter.name);
  EXPECT_EQ(std::multiset<std::string>(first + 1, last), expected_lines);
  const auto count_starting = [&](const std::string& start) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
  };
  EXPECT_EQ(count_starting(choice_prompt), 2);
  EXPECT_EQ(count_starting("正在获取搜索结果"), 2);
}

// Ctrl-C reaches the program as the console's Ctrl-C event: in the download
// the status line is erased, at the prompt its line is ended, so that the
// shell's prompt starts a line of its own.
TEST(WindowsTerminal, CtrlCErasesTheStatusLineOrEndsThePromptsLine) {
  if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  fake::NovelSite site;
  const fake::FakeBook book = sample_book(42, "长夜", 600);
  site.add_book(book);
  site.set_page_delay(20ms);
  for (bool in_download : {true, false}) {
    SCOPED_TRACE(in_download);
    wine::Machine machine(true);
    fake::TerminalProgram program(on_terminal(machine, site), {24, 80});
    ASSERT_TRUE(program.wait_for(name_prompt, 120s));
    if (in_download) {
      ASSERT_TRUE(choose(program, book.title));
      // Well into the download, with the status line drawn below the chapters' lines.
      const std::string saving = "正在下载: ";
      for (size_t seen = 0, from = 0; seen < 100; ++seen, from = program.output().find(saving, from) + 1) {
        ASSERT_TRUE(program.wait_for(saving, 60s, from));
      }
    }
    program.type("\x03");
    // At times wine never ends a program that terminates itself from its Ctrl
    // handler, whether or not the handler wrote first; the test then ends it,
    // and what the terminal shows tells all the same.
    const int status = program.wait_exit(30s);
    EXPECT_TRUE(status == 130 || status == -1) << status;
    const Screen screen(program.output());
    const std::vector<std::string>& lines = screen.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "");
    if (in_download) {
      for (const std::string& line : lines) EXPECT_EQ(line.find("已下载 "), std::string::npos) << line;
      EXPECT_TRUE(lines.end()[-2].starts_with("正在下载: ")) << lines.end()[-2];
    } else {
      // The console's ^C may not reach the terminal before the program ends.
      EXPECT_TRUE(lines.end()[-2].starts_with("请输入想要下载的小说名称(后按回车键):  ")) << lines.end()[-2];
    }
  }
}

// C1 controls and line ends in the title and the chapters' names, DEL, and C0
// controls in an address. wine's console would pass them to the terminal raw;
// the program shows them as escapes. On Windows the folder name has "_" for
// each control character.
TEST(WindowsTerminal, WhatTheSiteSendsShowsNoControl) {
  if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  fake::NovelSite site;
  const fake::FakeBook book = add_book_with_controls(site);
  wine::Machine machine(true);
  fake::TerminalProgram program(on_terminal(machine, site), {24, 80});
  ASSERT_TRUE(program.wait_for(name_prompt, 120s));
  ASSERT_TRUE(choose(program, "星"));
  ASSERT_TRUE(program.wait_for("下载完成,耗时", 120s));
  program.type("\x03");  // the end, whose status is not in question here
  program.wait_exit(30s);
  const std::string output = program.output();

  EXPECT_EQ(output.find_first_of("\x07\x7f"), std::string::npos);
  for (char32_t c : utf8::decode(output)) EXPECT_FALSE(c >= 0x80 && c <= 0x9f) << "a raw C1 control";
  const Screen screen(output);  // which fails on any escape but the program's and wine's own
  // wine's console breaks the error line at 80 columns, so only its end is looked for.
  const std::string shown[] = {
      "创建文件夹: 星\\x9b河__长歌",
      "正在下载: 第1章 \\x9b31m红",
      "正在下载: 第2章\\r\\n伪造的行",
      "正在下载: 第3章 \\x7f尾",
      "\\x07\\x1b[2J.html",
      "已保存: D:\\DownBook\\星\\x9b河__长歌.txt (3 章",
  };
  for (const std::string& piece : shown) {
    EXPECT_TRUE(std::any_of(screen.lines().begin(), screen.lines().end(),
                            [&](const std::string& line) { return line.find(piece) != std::string::npos; }))
        << piece << " in\n" << output;
  }
}

}  // namespace
}  // namespace downbook_test
