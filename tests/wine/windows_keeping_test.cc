// downbook.exe keeps what the reader keeps under wine: links in the download
// folder, Ctrl-C, a killed program and a second window on the same book.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "console/download_pass.h"
#include "fake_site/background_program.h"
#include "wine/wine_machine.h"

namespace downbook_test {
namespace {

using Names = std::vector<std::string>;

bool read_until(fake::BackgroundProgram& program, const std::string& line) {
  for (std::optional<std::string> next; (next = program.read_line(std::chrono::seconds(120)));) {
    if (*next == line) return true;
  }
  return false;
}

class WindowsKeeping : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) {
      GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE ": cmake --preset windows && cmake --build --preset windows";
    }
    fs::create_directories(outside_.path() + "/sub");
    std::ofstream(outside_.path() + "/keep.txt", std::ios::binary) << "keep";
    std::ofstream(outside_.path() + "/sub/keep.txt", std::ios::binary) << "keep";
    fs::create_directories(root());
  }
  std::string root() const { return machine_.d_drive() + "/DownBook"; }
  std::string book_file(const std::string& folder) const { return files::read_bytes(root() + "/" + folder + ".txt"); }
  fake::BackgroundProgram start(const std::string& input) {
    return fake::BackgroundProgram(machine_.command({DOWNBOOK_WINDOWS_EXE}, site_.proxy()), input);
  }
  // A book whose merge takes a while, downloaded once.
  fake::FakeBook downloaded_book() {
    fake::FakeBook book = sample_book(50, "断电", 300);
    for (fake::FakeChapter& chapter : book.chapters) chapter.paragraphs.assign(10, std::string(2000, 'x') + "。");
    site_.add_book(book);
    TranscriptReader reader(machine_.run("断电\n0\n", site_.proxy()).output);
    expect_download_pass(reader, "D:\\DownBook", book, "断电", true);
    return book;
  }

  fake::NovelSite site_;
  fake::TempFolder outside_;
  wine::Machine machine_{true};
};

// Wine makes no links through the Windows API (it reports success and makes
// none), so the links here are the host's own: wine shows one to a folder as
// a reparse point, which is never entered (wine then refuses to remove it,
// and the pass ends with that message), and one to a file as a plain file,
// whose name the merge replaces without writing through it.
TEST_F(WindowsKeeping, LinksInTheDownloadFolderLeaveWhatTheyLeadToUntouched) {
  site_.add_book(sample_book(51, "替身", 3));
  site_.add_book(sample_book(52, "外链", 3));
  fs::create_directory_symlink(outside_.path(), root() + "/替身");
  fs::create_symlink(outside_.path() + "/keep.txt", root() + "/外链.txt");
  const fake::Transcript transcript = machine_.run("替身\n0\n外链\n0\n", site_.proxy());
  EXPECT_EQ(transcript.exit_status, 0);
  EXPECT_EQ(files::list_names(outside_.path()).size(), 2u);
  EXPECT_EQ(files::read_bytes(outside_.path() + "/keep.txt"), "keep");
  EXPECT_EQ(files::read_bytes(outside_.path() + "/sub/keep.txt"), "keep");
}

TEST_F(WindowsKeeping, CtrlCEndsAtOnceInTheDownloadAndKillsLeaveAWholeBook) {
  const fake::FakeBook book = downloaded_book();
  const std::string added = windows_book(book);
  site_.hold("/shu/50/300.html");  // the download is still under way at Ctrl-C
  {
    fake::BackgroundProgram program = start("断电\n0\n");
    ASSERT_TRUE(read_until(program, "共 300 章,开始创建多进程进行下载...."));
    ASSERT_TRUE(program.read_line(std::chrono::seconds(60)).has_value());
    program.interrupt();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (program.read_line(std::chrono::seconds(20))) {
    }
    EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "still running after Ctrl-C";
    EXPECT_EQ(program.wait(), 130);
  }
  site_.release();
  EXPECT_EQ(book_file("断电"), added);
  EXPECT_GT(files::list_names(root() + "/断电").size(), 0u);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> microseconds(0, 300'000);
  size_t books = 1;
  for (int run = 0; run < 6; ++run) {
    fake::BackgroundProgram program = start("断电\n0\n");
    ASSERT_TRUE(read_until(program, "下载完成,开始合并章节,请稍后..."));
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
    program.kill_at_once();
    program.wait();
    std::string expected;
    for (size_t i = 0; i < books; ++i) expected += added;
    const std::string now = book_file("断电");
    if (now == expected + added) ++books;
    else ASSERT_EQ(now, expected) << "run " << run;
  }
  TranscriptReader reader(machine_.run("断电\n0\n", site_.proxy()).output);
  expect_download_pass(reader, "D:\\DownBook", book, "断电", true);
  std::string expected;
  for (size_t i = 0; i <= books; ++i) expected += added;
  EXPECT_EQ(book_file("断电"), expected);
  EXPECT_EQ(files::list_names(root()), Names{"断电.txt"});
}

TEST_F(WindowsKeeping, ASecondWindowOnTheSameBookTouchesNothingOfTheFirst) {
  fake::FakeBook book = sample_book(53, "两窗", 100);
  site_.add_book(book);
  site_.hold("/shu/53/100.html");  // the first window downloads until the second has run
  fake::BackgroundProgram first = start("两窗\n0\n");
  ASSERT_TRUE(read_until(first, "共 100 章,开始创建多进程进行下载...."));
  const std::string second = machine_.run("两窗\n0\n", site_.proxy()).output;
  site_.release();
  EXPECT_NE(second.find("\n错误信息:  \"两窗\" 正在由另一个窗口下载,本次不再下载\n"), std::string::npos) << second;
  while (first.read_line(std::chrono::seconds(120))) {
  }
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(book_file("两窗"), windows_book(book));
  EXPECT_EQ(files::list_names(root()), Names{"两窗.txt"});
}

// As a user whom the read-only attribute binds (wine keeps it in the host's
// permissions, which bind no one as root): a read-only book file is refused,
// naming it, before the old chapter folder goes; a lock file left read-only
// is taken.
TEST(WindowsReadOnly, ABookFileIsRefusedNamingItAndALeftoverLockIsTaken) {
  if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  fake::NovelSite site;
  const fake::FakeBook book = sample_book(54, "只读", 2);
  site.add_book(book);
  const struct Case {
    const char* what;
    std::string file;  // in the download folder, read-only
    std::string said;  // what the run says; empty for a whole download
    Names left;        // in the download folder after the run
  } cases[] = {
      {"a read-only book file", "只读.txt",
       "正在收集小说章节信息,稍候...\n\n错误信息:  书籍文件 D:\\DownBook\\只读.txt 是只读文件,不予写入,"
       "请取消它的只读属性后重新下载\n",
       {"只读", "只读.txt"}},
      {"a lock file left read-only", files::hidden_name("只读", ".lk"), "", {"只读.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wine::Machine machine(true, wine::Machine::User::unprivileged);
    const std::string root = machine.d_drive() + "/DownBook";
    fs::create_directories(root + "/只读");  // an earlier download's chapter folder, which stays when refused
    std::ofstream(root + "/只读/00001.txt", std::ios::binary) << "旧章";
    std::ofstream(root + "/" + c.file, std::ios::binary) << "旧\n";
    fs::permissions(root + "/" + c.file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    site.clear_requests();
    const fake::Transcript transcript = machine.run("只读\n0\n", site.proxy());
    EXPECT_EQ(transcript.exit_status, 0) << transcript.errors;
    // A refused pass fetches the search answer and the book page, no chapter.
    EXPECT_EQ(site.requests().size(), 2 + (c.said.empty() ? book.chapters.size() : 0));
    if (c.said.empty()) {
      TranscriptReader reader(transcript.output);
      expect_download_pass(reader, "D:\\DownBook", book, "只读", true);
      EXPECT_EQ(files::read_bytes(root + "/只读.txt"), windows_book(book));
    } else {
      EXPECT_NE(transcript.output.find(c.said), std::string::npos) << transcript.output;
      EXPECT_EQ(files::read_bytes(root + "/" + c.file), "旧\n");
      EXPECT_EQ(files::list_names(root + "/只读"), Names{"00001.txt"});
      EXPECT_EQ(files::read_bytes(root + "/只读/00001.txt"), "旧章");
    }
    Names left = files::list_names(root);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(WindowsKeeping, AHugeNameGetsAShortMessage) {
  const fake::Transcript transcript = machine_.run(std::string(10'000'000, 'x') + "\n", site_.proxy());
  EXPECT_NE(transcript.output.find(" \n书名过长,最多 1000 个字符,请重新输入\n"), std::string::npos) << transcript.output.substr(0, 2000);
  EXPECT_LT(transcript.output.size(), 20'000u);
  EXPECT_TRUE(site_.requests().empty());
}

}  // namespace
}  // namespace downbook_test
