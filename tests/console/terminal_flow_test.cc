// A download as a person at a terminal sees it: the status line under the
// lines, and where the book went; on pipes none of it. What the site sends
// shows no control there, and the terminal is left tidy however the program
// ends and however the terminal is resized.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/download_pass.h"
#include "console/screen.h"
#include "console/wrapping_screen.h"
#include "fake_site/terminal_program.h"
#include "text/unicode.h"

namespace downbook_test {
namespace {

using namespace std::chrono_literals;

const std::string name_prompt = "请输入想要下载的小说名称(后按回车键):  ";

class TerminalFlow : public DownloadFlow {
 protected:
  void SetUp() override {
    book_ = sample_book(31, "星河长歌", 120);
    site_.add_book(book_);
    fake::Response missing = fake::page("not found");
    missing.status = 404;
    site_.route("/shu/31/7.html", missing);
    // Slow enough for the status line to be drawn between the chapters' lines.
    site_.set_page_delay(20ms);
  }

  // `extra`: more NAME=VALUE entries of the program's environment.
  std::unique_ptr<fake::TerminalProgram> start(fake::TerminalSize size = {}, std::vector<std::string> extra = {}) {
    extra.push_back("TERM=xterm");
    auto program = std::make_unique<fake::TerminalProgram>(
        fake::downbook_command({home_.path(), site_.proxy(), std::move(extra)}), size);
    EXPECT_TRUE(program->wait_for(name_prompt, 30s));
    return program;
  }

  // Types the title and the choice of its book at the prompts.
  static void choose(fake::TerminalProgram& program, const std::string& title) {
    program.type(title + "\r");
    EXPECT_TRUE(program.wait_for(expected::choice_prompt, 30s));
    program.type("0\r");
  }

  // Downloads the book `times` times on a terminal of that size and ends the input at the next prompt.
  Screen download(fake::TerminalSize size, int times = 1) {
    const std::unique_ptr<fake::TerminalProgram> started = start(size);
    fake::TerminalProgram& program = *started;
    size_t from = 0;
    for (int i = 0; i < times; ++i) {
      EXPECT_TRUE(program.wait_for(name_prompt, 30s, from));
      program.type(book_.title + "\r");
      EXPECT_TRUE(program.wait_for(expected::choice_prompt, 30s, from));
      program.type("0\r");
      EXPECT_TRUE(program.wait_for("下载完成,耗时", 120s, from));
      from = program.output().find("下载完成,耗时", from) + 1;
    }
    EXPECT_TRUE(program.wait_for(name_prompt, 30s, from));
    program.type("\x04");
    EXPECT_EQ(program.wait_exit(30s), 0);
    return Screen(program.output());
  }

  fake::FakeBook book_;
};

// The lines from the one after `first` up to the one before `last`.
std::multiset<std::string> lines_between(const std::vector<std::string>& lines, const std::string& first,
                                         const std::string& last) {
  auto begin = std::find(lines.begin(), lines.end(), first);
  auto end = std::find(begin, lines.end(), last);
  EXPECT_NE(end, lines.end()) << "no \"" << first << "\" and then \"" << last << "\"";
  return begin == lines.end() ? std::multiset<std::string>() : std::multiset<std::string>(begin + 1, end);
}

TEST_F(TerminalFlow, TheStatusLineStaysUnderWholeLinesAndTheSavedBookIsNamed) {
  const Screen screen = download({24, 80});

  // Every line the download printed is there whole, and nothing else stayed.
  std::multiset<std::string> expected_lines;
  for (size_t i = 0; i < book_.chapters.size(); ++i) {
    if (i != 6) expected_lines.insert("正在下载: " + book_.chapters[i].name);
  }
  std::multiset<std::string> lines =
      lines_between(screen.lines(), "共 120 章,开始创建多进程进行下载....", "下载完成,开始合并章节,请稍后...");
  const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("错误信息:  第 7 章 \"第7章 标题 7\" 下载失败: ");
  });
  ASSERT_NE(error, lines.end());
  lines.erase(error);
  EXPECT_EQ(lines, expected_lines);

  const auto merged = std::find(screen.lines().begin(), screen.lines().end(), "章节合并完成,删除临时文件...");
  ASSERT_GE(std::distance(merged, screen.lines().end()), 4);
  EXPECT_EQ(merged[1], "有 1 章下载失败,书籍文件中缺少这些章节!");
  EXPECT_EQ(merged[2], "已保存: " + root() + "/星河长歌.txt (119 章, 失败 1 章, 详见上方的错误信息)");
  EXPECT_TRUE(merged[3].starts_with("下载完成,耗时:"));

  // The status line was drawn up to the total, within the width, and went.
  ASSERT_FALSE(screen.erased().empty());
  bool reached_total = false;
  for (const std::string& status : screen.erased()) {
    EXPECT_TRUE(status.starts_with("已下载 ") || status.starts_with("已合并 ")) << status;
    EXPECT_LT(unicode::columns(status), 80u) << status;
    reached_total |= status.starts_with("已下载 120/120 章 (100%) · 失败 1 · ");
  }
  EXPECT_TRUE(reached_total);
  EXPECT_EQ(screen.lines().end()[-2], name_prompt);
  EXPECT_EQ(book_file("星河长歌"), whole_book(book_, {6}));
}

// A second download of the title is appended to the book file: the saved
// line says how much the book file held before.
TEST_F(TerminalFlow, TheSavedLineTellsWhatTheBookFileHeldBefore) {
  const Screen screen = download({24, 100}, 2);
  const size_t earlier = whole_book(book_, {6}).size();
  ASSERT_GE(earlier, 1024u);
  ASSERT_LT(earlier, 1000u * 1024u);
  char size[32];
  std::snprintf(size, sizeof size, "%.1f KB", static_cast<double>(earlier) / 1024);
  std::vector<std::string> saved;
  for (const std::string& line : screen.lines()) {
    if (line.starts_with("已保存: ")) saved.push_back(line);
  }
  const std::string book = "已保存: " + root() + "/星河长歌.txt (119 章, ";
  EXPECT_EQ(saved, (std::vector<std::string>{book + "失败 1 章, 详见上方的错误信息)",
                                             book + "接在原有的 " + size + " 之后, 失败 1 章, 详见上方的错误信息)"}));
  EXPECT_EQ(book_file("星河长歌"), whole_book(book_, {6}) + whole_book(book_, {6}));
}

TEST_F(TerminalFlow, ANarrowConsoleGetsAShortenedStatusLine) {
  struct Case {
    unsigned short columns;
    std::string final_status;
  };
  const Case cases[] = {
      {40, "已下载 120/120 章 (100%) · 失败 1"},
      {16, "120/120"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const Screen screen = download({24, c.columns});
    ASSERT_FALSE(screen.erased().empty());
    for (const std::string& status : screen.erased()) EXPECT_LT(unicode::columns(status), c.columns) << status;
    EXPECT_NE(std::find(screen.erased().begin(), screen.erased().end(), c.final_status), screen.erased().end());
  }
}

// What the shell's prompt follows when the program ends at a prompt: the
// end of the input typed there (Ctrl-D) or Ctrl-C, which the terminal echoes
// as ^C. The line is ended, so that the shell's prompt starts a line of its own.
TEST_F(TerminalFlow, TheInputEndedOrCtrlCAtAPromptEndsItsLine) {
  struct Case {
    bool at_choice;
    const char* keys;
    int status;
    std::string prompt_line;
  };
  const Case cases[] = {
      {false, "\x04", 0, name_prompt},
      {true, "\x04", 0, expected::choice_prompt},
      {false, "\x03", 130, name_prompt + "^C"},
      {true, "\x03", 130, expected::choice_prompt + "^C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt_line);
    const std::unique_ptr<fake::TerminalProgram> program = start();
    if (c.at_choice) {
      program->type(book_.title + "\r");
      ASSERT_TRUE(program->wait_for(expected::choice_prompt, 30s));
    }
    program->type(c.keys);
    EXPECT_EQ(program->wait_exit(30s), c.status);
    WrappingScreen screen(80);
    screen.write(program->output());
    const std::vector<std::string> lines = screen.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.end()[-2], c.prompt_line);
    EXPECT_EQ(lines.back(), "");
  }
}

// Ctrl-C in the download: the program erases the status line before it ends
// and gives the terminal back the modes it found (in the download the
// terminal echoes nothing, ^C neither). On a console of 8 columns the status
// line is the bare counts, 7 columns from the 250th chapter on.
TEST_F(TerminalFlow, CtrlCInTheDownloadErasesTheStatusLine) {
  const fake::FakeBook book = sample_book(32, "长夜", 600);
  site_.add_book(book);
  for (unsigned short columns : {80, 8}) {
    SCOPED_TRACE(columns);
    // The program ends with its workers running, as it is meant to; a
    // ThreadSanitizer build would report them as leaked on the terminal.
    const std::unique_ptr<fake::TerminalProgram> program = start({24, columns}, {"TSAN_OPTIONS=report_thread_leaks=0"});
    const tcflag_t found_modes = program->modes().c_lflag;
    choose(*program, book.title);
    const std::string saving = "正在下载: ";
    for (size_t seen = 0, from = 0; seen < 250; ++seen, from = program->output().find(saving, from) + 1) {
      ASSERT_TRUE(program->wait_for(saving, 60s, from));
    }
    program->type("\x03");
    EXPECT_EQ(program->wait_exit(30s), 130);
    EXPECT_EQ(program->modes().c_lflag, found_modes);
    WrappingScreen screen(columns);
    screen.write(program->output());
    const std::vector<std::string> lines = screen.lines();
    for (const std::string& line : lines) EXPECT_EQ(line.find("/600"), std::string::npos) << line;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines.end()[-2].starts_with(saving)) << lines.end()[-2];
    EXPECT_EQ(lines.back(), "");
  }
}

// Keys typed while no prompt waits for them are neither shown nor read: a
// stray answer typed in one piece with the title, which waits in the
// terminal's input while the search runs; Enter and another title typed in
// the download, which the terminal would echo into the status line's place,
// leaving it behind, and the next prompts would read. The prompt after the
// download reads only the end of the input typed at it, and the terminal
// ends with the modes it had.
TEST_F(TerminalFlow, KeysTypedWhileNoPromptWaitsAreNeitherShownNorRead) {
  const fake::FakeBook book = sample_book(32, "长夜", 600);
  site_.add_book(book);
  site_.set_page_delay(100ms);  // a download of some seconds
  const std::unique_ptr<fake::TerminalProgram> program = start();
  const tcflag_t found_modes = program->modes().c_lflag;
  program->type(book.title + "\r" + "x\r");
  ASSERT_TRUE(program->wait_for(expected::choice_prompt, 30s));
  program->type("0\r");
  ASSERT_TRUE(program->wait_for("已下载 ", 60s));  // the first status line
  program->type("\r" + book_.title + "\r");
  ASSERT_TRUE(program->wait_for("下载完成,耗时", 120s));
  ASSERT_TRUE(program->wait_for(name_prompt, 30s, program->output().find("下载完成,耗时")));
  program->type("\x04");
  EXPECT_EQ(program->wait_exit(30s), 0);
  EXPECT_EQ(program->modes().c_lflag, found_modes);

  const std::string output = program->output();
  EXPECT_EQ(output.find(book_.title), std::string::npos) << output;
  WrappingScreen screen(80);
  screen.write(output);
  const std::vector<std::string> lines = screen.lines();
  std::multiset<std::string> expected_lines;
  for (const fake::FakeChapter& chapter : book.chapters) expected_lines.insert("正在下载: " + chapter.name);
  EXPECT_EQ(lines_between(lines, "共 600 章,开始创建多进程进行下载....", "下载完成,开始合并章节,请稍后..."),
            expected_lines);
  const auto count_starting = [&](const std::string& start) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
  };
  EXPECT_EQ(count_starting(expected::choice_prompt), 1);
  EXPECT_EQ(count_starting("正在获取搜索结果"), 1);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.end()[-2], name_prompt);
  EXPECT_EQ(lines.back(), "");
}

// A terminal made narrower wraps the status line shown onto two rows, and
// then the program must erase both; it draws the next status lines for the
// new width.
TEST_F(TerminalFlow, NarrowingTheTerminalLeavesNoPieceOfTheStatusLine) {
  const fake::FakeBook book = sample_book(32, "长夜", 600);
  site_.add_book(book);
  const std::unique_ptr<fake::TerminalProgram> program = start({24, 100});
  choose(*program, book.title);
  ASSERT_TRUE(program->wait_for("章/秒", 60s));  // a status line wider than 30 columns
  const size_t resized_at = program->output().size();
  program->resize({24, 30});
  ASSERT_TRUE(program->wait_for("下载完成,耗时", 120s));
  ASSERT_TRUE(program->wait_for(name_prompt, 30s, program->output().find("下载完成,耗时")));
  program->type("\x04");
  EXPECT_EQ(program->wait_exit(30s), 0);
  const std::string output = program->output();

  // What the program wrote for the old width but the test had not yet read
  // when it resized the terminal would be wrapped anew on any terminal, and
  // no program can help that: the screen here is narrowed where the program
  // first writes for the new width, which starts by erasing the two rows the
  // status line now fills. Writes for 100 columns never move up a row, since
  // a status line fits on one row there.
  const size_t narrowed_at = output.find("\r\x1b[K\x1b[A", resized_at);
  ASSERT_NE(narrowed_at, std::string::npos) << "the status line's second row was never erased";
  WrappingScreen screen(100);
  screen.write(output.substr(0, narrowed_at));
  screen.resize(30);
  screen.write(output.substr(narrowed_at));
  std::multiset<std::string> expected_lines;
  for (const fake::FakeChapter& chapter : book.chapters) expected_lines.insert("正在下载: " + chapter.name);
  EXPECT_EQ(lines_between(screen.lines(), "共 600 章,开始创建多进程进行下载....", "下载完成,开始合并章节,请稍后..."),
            expected_lines);
  const size_t last_status = output.rfind("已下载 600/600");
  ASSERT_NE(last_status, std::string::npos);
  EXPECT_EQ(output.substr(last_status, output.find_first_of("\r\x1b", last_status) - last_status),
            "已下载 600/600 章 (100%)");
}

// Controls in what the site sends: C1 controls and line ends in the title and
// the chapters' names, DEL and the C0 controls libxml2 keeps in an address
// (which the chapter's error line names). On the terminal each shows as its
// escape, on pipes each goes out as it came.
class SiteControls : public TerminalFlow {
 protected:
  void SetUp() override { book_ = add_book_with_controls(site_); }

};

TEST_F(SiteControls, ShowAsEscapesOnTheTerminal) {
  const std::unique_ptr<fake::TerminalProgram> program = start();
  choose(*program, "星");
  ASSERT_TRUE(program->wait_for("下载完成,耗时", 60s));
  ASSERT_TRUE(program->wait_for(name_prompt, 30s, program->output().find("下载完成,耗时")));
  program->type("\x04");
  EXPECT_EQ(program->wait_exit(30s), 0);
  const std::string output = program->output();

  // No control but those the program writes itself: ESC only in ESC [ K, CR
  // only before it or a line feed.
  EXPECT_EQ(output.find_first_of("\x07\x7f"), std::string::npos);
  for (char32_t c : utf8::decode(output)) EXPECT_FALSE(c >= 0x80 && c <= 0x9f) << "a raw C1 control";
  for (size_t at = output.find('\x1b'); at != std::string::npos; at = output.find('\x1b', at + 1)) {
    EXPECT_EQ(output.substr(at, 3), "\x1b[K") << "at byte " << at;
  }
  for (size_t at = output.find('\r'); at != std::string::npos; at = output.find('\r', at + 1)) {
    EXPECT_TRUE(output.compare(at, 2, "\r\n") == 0 || output.compare(at, 4, "\r\x1b[K") == 0) << "at byte " << at;
  }
  const std::string shown[] = {
      "创建文件夹: 星\\x9b河\\r\\n长歌",
      "正在下载: 第1章 \\x9b31m红",
      "正在下载: 第2章\\r\\n伪造的行",
      "正在下载: 第3章 \\x7f尾",
      "\" 下载失败: 章节页面中没有正文: http://www.shuku.example/shu/33/\\x1b]0;x\\x07\\x1b[2J.html",
      "已保存: " + root() + "/星\\x9b河\\r\\n长歌.txt (3 章",
  };
  const Screen screen(output);
  for (const std::string& piece : shown) {
    EXPECT_TRUE(std::any_of(screen.lines().begin(), screen.lines().end(),
                            [&](const std::string& line) { return line.find(piece) != std::string::npos; }))
        << piece << " in\n" << output;
  }
}

TEST_F(SiteControls, GoOutAsTheyCameOnPipes) {
  const std::string output = run("星\n0\n").output;
  const std::string written[] = {
      "\n创建文件夹: 星\u009b河\r\n长歌\n",
      "\n正在下载: 第1章 \u009b31m红\n",
      "\n正在下载: 第2章\r\n伪造的行\n",
      "\n正在下载: 第3章 \x7f尾\n",
      "\" 下载失败: 章节页面中没有正文: http://www.shuku.example/shu/33/\x1b]0;x\x07\x1b[2J.html\n",
  };
  for (const std::string& piece : written) EXPECT_NE(output.find(piece), std::string::npos) << piece << " in\n" << output;
}

TEST_F(TerminalFlow, OnPipesTheTranscriptHasNoStatusLineAndNoSavedLine) {
  TranscriptReader reader(run(book_.title + "\n0\n").output);
  expect_download_pass(reader, book_, "星河长歌", false, {6});
  reader.expect(expected::pass_start(home_.path()));
  reader.expect_end();
}

}  // namespace
}  // namespace downbook_test
