// What the reader keeps survives links in the download folder, a killed
// program, Ctrl-C and a second window on the same book.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "console/download_pass.h"
#include "fake_site/background_program.h"

namespace downbook_test {
namespace {

using Names = std::vector<std::string>;

// A folder outside the download root, with what must survive every test.
class KeepingFlow : public DownloadFlow {
 protected:
  void SetUp() override {
    fs::create_directories(outside_.path() + "/sub");
    write(outside_.path() + "/keep.txt", "keep");
    write(outside_.path() + "/sub/keep.txt", "keep");
    fs::create_directories(root());
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void expect_outside_untouched() {
    EXPECT_EQ(files::list_names(outside_.path()).size(), 2u);
    EXPECT_EQ(files::read_bytes(outside_.path() + "/keep.txt"), "keep");
    EXPECT_EQ(files::read_bytes(outside_.path() + "/sub/keep.txt"), "keep");
  }
  fake::BackgroundProgram start(const std::string& input) {
    return fake::BackgroundProgram(fake::downbook_command({home_.path(), site_.proxy(), {}}), input);
  }
  std::string at(const std::string& name) const { return root() + "/" + name; }

  fake::TempFolder outside_;
};

// Reads the program's output up to the line `line`; false when it never came.
bool read_until(fake::BackgroundProgram& program, const std::string& line) {
  for (std::optional<std::string> next; (next = program.read_line(std::chrono::seconds(60)));) {
    if (*next == line) return true;
  }
  return false;
}

// Whether the program's output ends (it has ended, threads and all) within `limit`.
bool ends_within(fake::BackgroundProgram& program, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (program.read_line(limit)) {
  }
  return std::chrono::steady_clock::now() < deadline;
}

TEST_F(KeepingFlow, LinksInTheBookFoldersPlaceOrInsideItGoAsLinks) {
  fake::FakeBook in_place = sample_book(40, "替身", 3), inside = sample_book(41, "内链", 3);
  site_.add_book(in_place);
  site_.add_book(inside);
  fs::create_directory_symlink(outside_.path(), at("替身"));
  fs::create_directories(at("内链"));
  fs::create_directory_symlink(outside_.path(), at("内链/folder"));
  fs::create_symlink(outside_.path() + "/keep.txt", at("内链/00001.txt"));
  TranscriptReader reader(run("替身\n0\n内链\n0\n").output);
  expect_download_pass(reader, in_place, "替身", true);
  expect_download_pass(reader, inside, "内链", true);
  expect_outside_untouched();
  EXPECT_EQ(book_file("替身"), whole_book(in_place));
  EXPECT_EQ(book_file("内链"), whole_book(inside));
  EXPECT_FALSE(files::exists(at("替身")));
}

TEST_F(KeepingFlow, ABookFileLinkedOutOfTheRootIsNeverWritten) {
  fake::FakeBook out = sample_book(42, "外链", 3), in = sample_book(43, "内指", 3);
  site_.add_book(out);
  site_.add_book(in);
  fs::create_symlink(outside_.path() + "/keep.txt", at("外链.txt"));
  fs::create_directories(at("藏书"));
  write(at("藏书/内指.txt"), "旧\n");
  fs::create_symlink("藏书/内指.txt", at("内指.txt"));
  const std::string output = run("外链\n0\n内指\n0\n").output;
  // Refused before any chapter is fetched.
  const std::string refused = "正在收集小说章节信息,稍候...\n\n错误信息:  书籍文件 " + at("外链.txt") +
                              " 是链接,指向下载文件夹以外,不予写入\n" + expected::pass_start(home_.path());
  EXPECT_NE(output.find(refused), std::string::npos) << output;
  expect_outside_untouched();
  EXPECT_FALSE(files::exists(at("外链")));
  // A link that stays in the root is followed: the file it leads to gets the book.
  EXPECT_TRUE(files::is_link(at("内指.txt")));
  EXPECT_EQ(files::read_bytes(at("藏书/内指.txt")), "旧\n" + whole_book(in));
  EXPECT_EQ(files::list_names(at("藏书")), Names{"内指.txt"});
}

// Files the reader made read-only, and leftover locks, as a user whom the
// permissions bind: a read-only book file is refused, naming it, before any
// chapter is fetched; a lock file left read-only is taken; one that cannot be
// opened at all is refused, naming it and what to do.
TEST_F(KeepingFlow, ReadOnlyFilesAndLeftoverLocksAsAUserWhomPermissionsBind) {
  const fake::FakeBook book = sample_book(45, "只读", 2);
  site_.add_book(book);
  const std::string lock = at(files::hidden_name("只读", ".lk"));
  const struct Case {
    const char* what;
    std::string file;  // made with these permissions before the run
    mode_t permissions;
    std::string said;  // what the run says, from the step that refuses on; empty for a whole download
    std::vector<std::string> left;  // the download folder's names after the run
  } cases[] = {
      {"a read-only book file", at("只读.txt"), 0444,
       "正在收集小说章节信息,稍候...\n\n错误信息:  书籍文件 " + at("只读.txt") +
           " 是只读文件,不予写入,请取消它的只读属性后重新下载\n" + expected::pass_start(home_.path()),
       {"只读.txt"}},
      {"a lock file left read-only", lock, 0444, "", {"只读.txt"}},
      {"a lock file that cannot be opened", lock, 0,
       "正在收集小说章节信息,稍候...\n\n错误信息:  无法打开文件 " + lock +
           " (Permission denied),请删除该文件后重新下载\n" + expected::pass_start(home_.path()),
       {files::hidden_name("只读", ".lk")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root());
    fs::create_directories(root());
    write(c.file, "旧\n");
    ASSERT_EQ(::chmod(c.file.c_str(), c.permissions), 0);
    site_.clear_requests();
    const fake::Command command =
        fake::unprivileged(fake::downbook_command({home_.path(), site_.proxy(), {}}), home_.path());
    const fake::Transcript transcript = fake::run_command(command, "只读\n0\n", std::chrono::seconds(60));
    EXPECT_EQ(transcript.errors, "");
    if (c.said.empty()) {
      TranscriptReader reader(transcript.output);
      expect_download_pass(reader, book, "只读", true);
      EXPECT_EQ(book_file("只读"), whole_book(book));
    } else {
      EXPECT_NE(transcript.output.find(c.said), std::string::npos) << transcript.output;
      EXPECT_EQ(files::read_bytes(c.file), "旧\n");
    }
    Names left = files::list_names(root());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
    // A refused pass fetches the search answer and the book page, no chapter.
    EXPECT_EQ(site_.requests().size(), 2 + (c.said.empty() ? book.chapters.size() : 0));
  }
}

// A book big enough that its merge takes a while, downloaded once to give the book file its old bytes.
class Interrupted : public KeepingFlow {
 protected:
  void SetUp() override {
    KeepingFlow::SetUp();
    book_ = sample_book(44, "断电", 300);
    for (fake::FakeChapter& chapter : book_.chapters) chapter.paragraphs.assign(20, std::string(2000, 'x') + "。");
    site_.add_book(book_);
    TranscriptReader reader(run("断电\n0\n").output);
    expect_download_pass(reader, book_, "断电", true);
  }
  // The download root holds the whole book `times` times over, and nothing else.
  void expect_books(size_t times) {
    std::string books;
    for (size_t i = 0; i < times; ++i) books += whole_book(book_);
    EXPECT_EQ(book_file("断电"), books);
    EXPECT_EQ(files::list_names(root()), Names{"断电.txt"});
  }
  // Ctrl-C ends the program at once, with the book file as it was.
  void interrupt(fake::BackgroundProgram& program) {
    program.interrupt();
    EXPECT_TRUE(ends_within(program, std::chrono::seconds(10)));
    EXPECT_EQ(program.wait(), 130);
    EXPECT_EQ(book_file("断电"), whole_book(book_));
  }
  // Held, it keeps a download of the book under way.
  const std::string last_chapter = "/shu/44/300.html";
  // The next download of the book, at full speed, clears what the stopped
  // ones left and adds one whole book: `times` in all.
  void expect_next_download(size_t times) {
    site_.set_page_delay(std::chrono::milliseconds(0));
    TranscriptReader reader(run("断电\n0\n").output);
    expect_download_pass(reader, book_, "断电", true);
    expect_books(times);
  }

  fake::FakeBook book_;
};

TEST_F(Interrupted, KilledAtAnyMomentOfTheMergeTheBookFileIsOldOrOldAndNew) {
  const std::string added = whole_book(book_);
  // Kills spread over the time a whole merge takes here.
  auto merge_time = std::chrono::steady_clock::duration::zero();
  {
    fake::BackgroundProgram program = start("断电\n0\n");
    ASSERT_TRUE(read_until(program, "下载完成,开始合并章节,请稍后..."));
    const auto merge_start = std::chrono::steady_clock::now();
    ASSERT_TRUE(read_until(program, "章节合并完成,删除临时文件..."));
    merge_time = std::chrono::steady_clock::now() - merge_start;
  }
  std::mt19937 random(std::random_device{}());
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(merge_time).count();
  std::uniform_int_distribution<long long> microseconds(0, longest + longest / 5);
  size_t books = 2, kept_old = 0;
  for (int run = 0; run < 30; ++run) {
    fake::BackgroundProgram program = start("断电\n0\n");
    ASSERT_TRUE(read_until(program, "下载完成,开始合并章节,请稍后..."));
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
    program.kill_at_once();
    program.wait();
    const std::string now = book_file("断电");
    std::string expected;
    for (size_t i = 0; i < books; ++i) expected += added;
    if (now == expected + added) {
      ++books;
    } else {
      ++kept_old;
      ASSERT_EQ(now.size(), expected.size()) << "run " << run;
      ASSERT_EQ(now, expected) << "run " << run;
    }
  }
  EXPECT_GT(kept_old, 0u);  // some kills did land inside the merge
  expect_next_download(books + 1);
}

TEST_F(Interrupted, CtrlCInTheDownloadEndsAtOnceAndKeepsTheChapterFolder) {
  site_.hold(last_chapter);  // the download is still under way at Ctrl-C
  fake::BackgroundProgram program = start("断电\n0\n");
  ASSERT_TRUE(read_until(program, "共 300 章,开始创建多进程进行下载...."));
  ASSERT_TRUE(program.read_line(std::chrono::seconds(30)).has_value());  // a first chapter is in
  interrupt(program);
  site_.release();
  const size_t written = files::list_names(at("断电")).size();
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, book_.chapters.size());
  expect_next_download(2);  // the old chapter folder goes first
}

TEST_F(Interrupted, CtrlCInTheMergeLeavesTheBookFileAsItWas) {
  site_.hold(last_chapter);
  fake::BackgroundProgram program = start("断电\n0\n");
  ASSERT_TRUE(read_until(program, "共 300 章,开始创建多进程进行下载...."));
  // The last entry merged is a pipe that nobody writes: the merge waits there, half done.
  const std::string pipe = at("断电/99999.txt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  site_.release();
  ASSERT_TRUE(read_until(program, "下载完成,开始合并章节,请稍后..."));
  // The pipe opens for writing once the merge has opened it to read.
  int writer = -1;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       writer < 0 && std::chrono::steady_clock::now() < deadline;) {
    writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(writer, 0) << "the merge never reached the pipe";
  interrupt(program);
  ::close(writer);
  EXPECT_EQ(files::list_names(at("断电")).size(), book_.chapters.size() + 1);
  expect_next_download(2);
}

TEST_F(Interrupted, ASecondWindowOnTheSameBookTouchesNothingOfTheFirst) {
  site_.hold(last_chapter);  // the first window downloads until the second has run
  fake::BackgroundProgram first = start("断电\n0\n");
  ASSERT_TRUE(read_until(first, "共 300 章,开始创建多进程进行下载...."));
  const std::string second = run("断电\n0\n").output;
  site_.release();
  const std::string refused = "正在收集小说章节信息,稍候...\n\n错误信息:  \"断电\" 正在由另一个窗口下载,本次不再下载\n" +
                              expected::pass_start(home_.path());
  EXPECT_TRUE(second.ends_with(refused)) << second;
  std::multiset<std::string> lines;
  for (std::optional<std::string> line; (line = first.read_line(std::chrono::seconds(60)));) lines.insert(*line);
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(lines.count("章节合并完成,删除临时文件..."), 1u);
  expect_books(2);
}

}  // namespace
}  // namespace downbook_test
