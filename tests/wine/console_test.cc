#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "console/download_pass.h"
#include "fake_site/terminal_program.h"
#include "text/utf8.h"
#include "wine/wine_machine.h"

// downbook.exe on a real console: wine gives a program started on a
// pseudo-terminal a console of its own, shown on that terminal as UTF-8.
// The console's code page is set by cmd's chcp first, as a reader would.
namespace downbook_test {
namespace {

using namespace std::chrono_literals;

std::string windows_path(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;  // wine's Z: is the Unix root
}

// What the terminal shows, less the console's control sequences (cursor,
// clearing), which it may put anywhere as it redraws.
std::string shown(const std::string& output) {
  static const std::regex control("\x1B\\[[0-9;?]*[@-~]");
  return std::regex_replace(output, control, "");
}

// The console clears the rest of a line instead of writing trailing spaces,
// so each line is looked for without them, in order, from `from` on in what
// the terminal shows.
void expect_lines_in_order(const std::string& raw_output, const std::string& text, size_t& from) {
  const std::string output = shown(raw_output);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) continue;
    const size_t found = output.find(line, from);
    ASSERT_NE(found, std::string::npos) << "no \"" << line << "\" after byte " << from << " of\n" << output;
    from = found + line.size();
  }
}

class Console : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  }
};

// The title holds a character that code page 936 lacks (the banner's star):
// only text read and written as UTF-16 comes through whatever the code page.
TEST_P(Console, ShowsTheBannerAndDownloadsABookChosenByTypedNameAndNumber) {
  fake::NovelSite site;
  const fake::FakeBook book = sample_book(7, "青石镇\u2B50", 3);
  site.add_book(book);
  wine::Machine machine(true);
  const std::string code_page = GetParam();
  fake::TerminalProgram program(wine::in_console_modes(
      machine.command({"cmd", "/c", "chcp " + code_page + " & " + windows_path(DOWNBOOK_WINDOWS_EXE)}, site.proxy())));

  // Each wait looks at what came after the keys typed last; the prompts' last
  // spaces are cursor moves.
  ASSERT_TRUE(program.wait_for("(后按回车键):", 60s)) << program.output();
  size_t shown_at = 0;
  expect_lines_in_order(program.output(), expected::banner + "默认下载到\"D:\\DownBook\"文件夹!\n", shown_at);
  size_t typed_at = program.output().size();
  program.type(book.title + "\r");
  ASSERT_TRUE(program.wait_for("序号:", 60s, typed_at)) << program.output();
  expect_lines_in_order(program.output(), "  0   ['" + book.title + "', '某作者', ", shown_at);
  typed_at = program.output().size();
  program.type("0\r");
  ASSERT_TRUE(program.wait_for("下载完成,耗时:", 60s, typed_at)) << program.output();
  typed_at = program.output().find("下载完成,耗时:", typed_at);
  ASSERT_TRUE(program.wait_for("(后按回车键):", 60s, typed_at)) << program.output();  // the next pass

  EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook/" + book.title + ".txt"), windows_book(book));
  ASSERT_EQ(site.requests().size(), 2u + book.chapters.size());
  EXPECT_NE(site.requests()[0].path.find("searchkey=%C7%E0%CA%AF%D5%F2%818%AC2&"), std::string::npos)
      << site.requests()[0].path;
}

INSTANTIATE_TEST_SUITE_P(CodePages, Console, ::testing::Values("936", "65001"));

// A file saved in code page 936, sent through a pipe by cmd's type: its GBK
// bytes are no UTF-8, so they are taken in the console's code page.
TEST(ConsoleCodePage, GbkBytesOnAPipeUnderCodePage936AreFound) {
  if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  fake::NovelSite site;
  const fake::FakeBook book = sample_book(8, "青石镇", 2);
  site.add_book(book);
  wine::Machine machine(true);
  std::ofstream(machine.d_drive() + "/names.txt", std::ios::binary) << "\xC7\xE0\xCA\xAF\xD5\xF2\r\n0\r\n";
  fake::TerminalProgram program(wine::in_console_modes(machine.command(
      {"cmd", "/c", "chcp 936 & type D:\\names.txt | " + windows_path(DOWNBOOK_WINDOWS_EXE)}, site.proxy())));
  EXPECT_EQ(program.wait_exit(120s), 0) << program.output();
  EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook/青石镇.txt"), windows_book(book)) << program.output();
  ASSERT_FALSE(site.requests().empty());
  EXPECT_NE(site.requests()[0].path.find("searchkey=%C7%E0%CA%AF%D5%F2&"), std::string::npos)
      << site.requests()[0].path;
}

// Text saved as "Unicode" (Notepad, PowerShell 5.1's Out-File): UTF-16 with
// its byte-order mark, here in either order, redirected from a file by cmd or
// sent through a pipe.
std::string as_utf16(const std::string& text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char32_t c : utf8::decode(text)) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(RedirectedInput, UnicodeTextInEitherByteOrderFindsTheBook) {
  if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian);
    fake::NovelSite site;
    const fake::FakeBook book = sample_book(9, "青石镇", 2);
    site.add_book(book);
    wine::Machine machine(true);
    const std::string names = as_utf16("青石镇\r\n0\r\n", big_endian);
    fake::Transcript transcript;
    if (big_endian) {
      transcript = machine.run(names, site.proxy());
    } else {
      std::ofstream(machine.d_drive() + "/names.txt", std::ios::binary) << names;
      transcript = fake::run_command(
          machine.command({"cmd", "/c", windows_path(DOWNBOOK_WINDOWS_EXE) + " < D:\\names.txt"}, site.proxy()), "",
          std::chrono::seconds(120));
    }
    EXPECT_EQ(transcript.exit_status, 0) << transcript.output;
    EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook/青石镇.txt"), windows_book(book)) << transcript.output;
    ASSERT_FALSE(site.requests().empty());
    EXPECT_NE(site.requests()[0].path.find("searchkey=%C7%E0%CA%AF%D5%F2&"), std::string::npos)
        << site.requests()[0].path;
  }
}

// The platform tests that need a console of their own, each run here on one.
// wine's console drops Ctrl+Z typed on the terminal, so those tests give the
// console the keys themselves; it keeps the width it started with when the
// terminal is resized, so the width test narrows the console itself; and the
// modes test starts the program after which it looks at the console's modes.
TEST(ConsolePlatform, TestsThatNeedAConsolePassOnOne) {
  if (!fs::exists(DOWNBOOK_TERMINAL_TESTS)) GTEST_SKIP() << "no " DOWNBOOK_TERMINAL_TESTS;
  struct Case {
    const char* test;
    const char* shown;  // on the terminal when it ran
  } cases[] = {
      {"ConsoleInput.CtrlZAtTheStartOfALineEndsTheInput", "青石z\u2B50"},  // the keys' echo
      {"ConsoleInput.TheEndOfTheInputAtAPromptEndsItsLine", "请输入:"},  // the prompt; its space is a cursor move
      {"ConsoleWidth.TheStatusLineFollowsTheConsolesWidth", "PASSED"},
      {"ConsoleModes.TheProgramsEndRestoresThem", "PASSED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    wine::Machine machine(false);
    fake::TerminalProgram program(wine::in_console_modes(
        machine.command({DOWNBOOK_TERMINAL_TESTS, std::string("--gtest_filter=") + c.test}, "")));
    EXPECT_EQ(program.wait_exit(120s), 0) << program.output();
    EXPECT_NE(shown(program.output()).find(c.shown), std::string::npos) << program.output();
    EXPECT_EQ(shown(program.output()).find("SKIPPED"), std::string::npos) << program.output();  // it had its console
  }
}

}  // namespace
}  // namespace downbook_test
