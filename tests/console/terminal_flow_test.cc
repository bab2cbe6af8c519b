// A download as a person at a terminal sees it: the status line under the
// lines, and where the book went; on pipes none of it.
#include <cstdio>
#include <string>
#include <vector>

#include "console/download_pass.h"
#include "console/screen.h"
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

  // Downloads the book `times` times on a terminal of that size and ends the input at the next prompt.
  Screen download(fake::TerminalSize size, int times = 1) {
    fake::TerminalProgram program(fake::downbook_command({home_.path(), site_.proxy(), {"TERM=xterm"}}), size);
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
  EXPECT_EQ(screen.lines().back(), name_prompt);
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

TEST_F(TerminalFlow, OnPipesTheTranscriptHasNoStatusLineAndNoSavedLine) {
  TranscriptReader reader(run(book_.title + "\n0\n").output);
  expect_download_pass(reader, book_, "星河长歌", false, {6});
  reader.expect(expected::pass_start(home_.path()));
  reader.expect_end();
}

}  // namespace
}  // namespace downbook_test
