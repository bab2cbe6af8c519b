// The program against a site and a reader that misbehave: it reports what
// went wrong, keeps what it had, and never hangs or crashes.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <set>

#include "console/download_pass.h"
#include "web/url.h"

namespace downbook_test {
namespace {

fake::Response chapter_response(const fake::FakeBook& book, size_t index) {
  return fake::page(fake::gbk(fake::chapter_page(book, book.chapters[index])));
}

size_t occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

std::string chapter_path(const fake::FakeBook& book, size_t index) {
  return "/shu/" + std::to_string(book.number) + "/" + std::to_string(index + 1) + ".html";
}

// The quick build of the program gives up a page after 1 s below the rate floor.
TEST_F(DownloadFlow, ChaptersThatStallOrTrickleAreGivenUpAndReported) {
  fake::FakeBook book = sample_book(30, "停顿", 4);
  site_.add_book(book);
  fake::Response stalled = chapter_response(book, 2);
  stalled.stall_after = stalled.body.size() / 2;
  site_.route(chapter_path(book, 2), stalled);
  fake::Response trickled = chapter_response(book, 3);
  trickled.trickle_per_second = 2;  // more than ten minutes for this page
  site_.route(chapter_path(book, 3), trickled);
  const std::string output = run("停顿\n0\n", std::chrono::seconds(60), QUICK_LIMITS_EXE).output;
  TranscriptReader reader(output);
  expect_download_pass(reader, book, "停顿", false, {2, 3});
  EXPECT_EQ(book_file("停顿"), whole_book(book, {2, 3}));
  EXPECT_EQ(occurrences(output, "Operation too slow"), 2u) << output;
}

// The chapter's page with the markup put before its content block.
fake::Response page_with_before_content(const fake::FakeBook& book, size_t index, const std::string& markup) {
  std::string page = fake::chapter_page(book, book.chapters[index]);
  page.insert(page.find("<div id=\"content\">"), markup);
  return fake::page(fake::gbk(page));
}

TEST_F(DownloadFlow, HostilePagesFailTheirChapterOnlyAndSayWhy) {
  fake::FakeBook book = sample_book(35, "恶意", 9);
  // One text run past what a page may take of memory, and past libxml2's limit.
  book.chapters[4].paragraphs = {std::string(12'000'000, 'x')};
  site_.add_book(book);
  std::string wide_tag = "<p";
  for (int i = 0; i < 100'000; ++i) wide_tag += " a" + std::to_string(i);
  wide_tag += ">";
  std::string empty_elements;  // nothing but tags: libxml2 keeps all of them in its input
  while (empty_elements.size() < (10 << 20)) empty_elements += "<i></i>";
  std::string nested;
  for (int i = 0; i < 1000; ++i) nested += "<div>";  // past libxml2's limit for nesting
  const std::string page = fake::chapter_page(book, book.chapters[3]);
  const size_t content = page.find("<div id=\"content\">");
  struct Case {
    size_t chapter;
    fake::Response response;
    std::string reason;
  } cases[] = {
      {1, chapter_response(book, 1), "(页面过大,超过 32 MB)"},
      {2, fake::page(std::string(40 << 20, 'x')), "(页面过大,超过 32 MB)"},
      {3, fake::gzip_bomb(fake::gbk(page.substr(0, content)), 64 << 20, 'x', fake::gbk(page.substr(content))),
       "(页面过大,超过 32 MB)"},
      {4, chapter_response(book, 4), "页面所需内存超过 8 MB,不予解析: "},
      {5, page_with_before_content(book, 5, wide_tag), "页面中有标签的属性多于 100 个,不予解析: "},
      {6, page_with_before_content(book, 6, empty_elements), "页面所需内存超过 8 MB,不予解析: "},
      {8, page_with_before_content(book, 8, nested), "页面过长或嵌套过深,无法完整解析: "},
  };
  cases[0].response.announced_length = 1'000'000'000'000ULL;
  std::set<size_t> failed;
  for (const Case& c : cases) {
    failed.insert(c.chapter);
    if (c.chapter != 4) site_.route(chapter_path(book, c.chapter), c.response);
  }
  // What comes after the content block is not read: a wide tag there costs nothing.
  site_.route(chapter_path(book, 7), fake::page(fake::gbk(fake::chapter_page(book, book.chapters[7], wide_tag))));
  const std::string output = run("恶意\n0\n").output;
  TranscriptReader reader(output);
  expect_download_pass(reader, book, "恶意", false, failed);
  EXPECT_EQ(book_file("恶意"), whole_book(book, failed));
  for (const Case& c : cases) {
    const std::string address = "http://www.shuku.example" + chapter_path(book, c.chapter);
    const size_t line = output.find("第 " + std::to_string(c.chapter + 1) + " 章");
    ASSERT_NE(line, std::string::npos);
    const std::string text = output.substr(line, output.find('\n', line) - line);
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.reason << " in " << text;
    EXPECT_NE(text.find(address), std::string::npos) << text;
  }
}

TEST_F(DownloadFlow, PagesOfEveryKindOfGarbageEndThePassWithAMessage) {
  std::string binary;
  for (int i = 0; i < 100000; ++i) binary += static_cast<char>((i * 131) % 256);
  const std::string nested = std::string(200000, '<') + "div class=\"grid\">";
  struct Case {
    std::string name;
    std::string body;
  } cases[] = {
      {"binary", binary},
      {"empty", ""},
      {"nested", nested},
      {"utf8", "<html><body><table class=\"grid\"><tr><td>书名</td></tr></table>"
               "<a class=\"last\" href=\"/p/1\">一</a></body></html>"},
      {"info", fake::gbk("<div id=\"info\"><h1>只有书名</h1></div>")},
      {"rows", fake::gbk("<a class=\"last\" href=\"/rows/1\">1</a>")},
      {"huge", fake::gbk("<a class=\"last\" href=\"/huge/1\">1</a>")},
  };
  site_.route("/rows/1", fake::page(fake::gbk("<table class=\"grid\"><tr><th>h</th></tr><tr><td>太少</td></tr></table>")));
  std::string elements;  // a results row whose tree would take far more than a page may
  while (elements.size() < (4 << 20)) elements += "<i></i>\n";
  site_.route("/huge/1", fake::page("<table class=\"grid\"><tr><th>h</th></tr><tr><td>" + elements + "</td></tr></table>"));
  std::string input;
  for (const Case& c : cases) {
    site_.route("/modules/article/search.php?searchtype=articlename&searchkey=" + c.name + "&submit=%CB%D1%CB%F7",
                fake::page(c.body));
    input += c.name + "\n";
  }
  fake::Transcript transcript = run(input);
  EXPECT_EQ(transcript.exit_status, 0) << transcript.errors;
  EXPECT_EQ(occurrences(transcript.output, expected::pass_start(home_.path())), std::size(cases) + 1);
  EXPECT_EQ(occurrences(transcript.output, "\n错误信息:  "), std::size(cases)) << transcript.output;
  EXPECT_NE(transcript.output.find("\n错误信息:  页面所需内存超过 8 MB,不予解析: http://www.shuku.example/huge/1\n"),
            std::string::npos);
}

TEST_F(DownloadFlow, AVeryLargeChapterPageIsCutCorrectly) {
  fake::FakeBook book = sample_book(31, "大章", 2);
  book.chapters[1].paragraphs.assign(20000, std::string(100, 'x') + "很长的一段");
  site_.add_book(book);
  TranscriptReader reader(run("大章\n0\n").output);
  expect_download_pass(reader, book, "大章", false);
  EXPECT_EQ(book_file("大章"), whole_book(book));
}

TEST_F(DownloadFlow, RedirectLoopsAndOtherSchemesFailThatRequestOnly) {
  fake::FakeBook book = sample_book(32, "转向", 3);
  site_.add_book(book);
  site_.route(chapter_path(book, 0), fake::redirect(302, chapter_path(book, 0)));
  site_.route(chapter_path(book, 1), fake::redirect(302, "ftp://www.shuku.example/1.txt"));
  TranscriptReader reader(run("转向\n0\n").output);
  expect_download_pass(reader, book, "转向", false, {0, 1});
  EXPECT_EQ(book_file("转向"), whole_book(book, {0, 1}));
}

// A tmpfs of the given size mounted on a folder while the object lives.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
    if (::mount("downbook-test", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (error_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  const std::string& error() const { return error_; }  // empty once mounted

 private:
  std::string folder_;
  std::string error_;
};

TEST_F(DownloadFlow, AMergeOntoAFullDiskLeavesTheBookFileAsItWasAndKeepsTheChapters) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system for this test needs root";
  // Room for the chapter files of one download and two copies of the book, not three.
  SmallDisk disk(home_.path(), "800k");
  if (!disk.error().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
  fake::FakeBook book = sample_book(36, "满盘", 20);
  std::string paragraph;
  for (int i = 0; i < 100; ++i) paragraph += "满";
  for (fake::FakeChapter& chapter : book.chapters) chapter.paragraphs.assign(50, paragraph);
  site_.add_book(book);
  const std::string output = run("满盘\n0\n满盘\n0\n").output;
  TranscriptReader reader(output);
  expect_download_pass(reader, book, "满盘", false);
  EXPECT_EQ(book_file("满盘"), whole_book(book));
  const std::string folder = root() + "/满盘";
  const std::string failed_merge = "下载完成,开始合并章节,请稍后...\n错误信息:  无法写入文件 " + folder +
                                   ".txt (No space left on device)\n书籍文件已恢复为合并前的内容\n已下载的章节保留在 " +
                                   folder + "\n";
  EXPECT_NE(output.find(failed_merge), std::string::npos) << output;
  EXPECT_EQ(files::list_names(folder).size(), book.chapters.size());
}

// A folder name of 255 bytes (85 Chinese characters), as long as a name can
// be, leaves no room for the book file's ".txt": the chapters are downloaded,
// the merge fails on the book file's name, and the chapters are kept. The
// book file was never touched, so nothing is said of restoring it.
TEST_F(DownloadFlow, ATitleAtTheNameLimitIsDownloadedAndItsChaptersKept) {
  std::string title;
  for (int i = 0; i < 85; ++i) title += "长";
  fake::FakeBook book = sample_book(38, title, 3);
  site_.add_book(book);
  const std::string output = run(title + "\n0\n").output;
  const std::string folder = root() + "/" + title;
  const std::string failed_merge = "下载完成,开始合并章节,请稍后...\n错误信息:  无法写入文件 " + folder +
                                   ".txt (File name too long)\n已下载的章节保留在 " +
                                   folder + "\n";
  EXPECT_NE(output.find(failed_merge), std::string::npos) << output;
  EXPECT_EQ(occurrences(output, "正在下载: "), book.chapters.size());
  EXPECT_EQ(files::list_names(folder).size(), book.chapters.size());
  EXPECT_EQ(files::list_names(root()).size(), 1u);  // nothing else is left beside it
}

TEST(SiteGoingAway, ChaptersAfterTheServerWentAwayAreReportedAndTheRestMerged) {
  fake::TempFolder home;
  auto site = std::make_unique<fake::NovelSite>();
  fake::FakeBook book = sample_book(33, "断线", 40);
  site->add_book(book);
  for (size_t i = 0; i < book.chapters.size(); ++i) {
    fake::Response slow = chapter_response(book, i);
    slow.delay = std::chrono::milliseconds(50);
    site->route(chapter_path(book, i), slow);
  }
  const std::string proxy = site->proxy();
  std::future<fake::Transcript> run =
      std::async(std::launch::async, [&] { return fake::run_program("断线\n0\n", {home.path(), proxy, {}}); });
  // Past the first round of chapters, so that some are written and some are not.
  site->wait_for_requests(2 + 25, std::chrono::seconds(60));
  site.reset();
  const fake::Transcript transcript = run.get();
  EXPECT_EQ(transcript.exit_status, 0);
  EXPECT_EQ(transcript.errors, "");
  const std::string& out = transcript.output;
  const size_t written = occurrences(out, "正在下载: ");
  EXPECT_GE(written, 1u);
  EXPECT_LT(written, book.chapters.size());
  EXPECT_NE(out.find("有 " + std::to_string(book.chapters.size() - written) + " 章下载失败,书籍文件中缺少这些章节!\n"),
            std::string::npos)
      << out;
  const std::string merged = files::read_bytes(expected::root(home.path()) + "/断线.txt");
  size_t chapters_in_book = 0;
  for (const fake::FakeChapter& chapter : book.chapters) {
    if (merged.find(chapter_in_book(chapter)) != std::string::npos) ++chapters_in_book;
  }
  EXPECT_EQ(chapters_in_book, written);
  EXPECT_TRUE(out.ends_with(expected::pass_start(home.path())));
}

TEST_F(DownloadFlow, BadAnswersAtBothPromptsGetAMessageNeverACrash) {
  fake::FakeBook book = sample_book(34, "输入", 1);
  site_.add_book(book);
  const std::string long_line(200000, '9');
  const std::string input = "\xff\xfe\x80\n" + long_line + "\n输入\n\n   \nabc\n" + long_line + "\n\xff\n1\n-2\n";
  fake::Transcript transcript = run(input);
  EXPECT_EQ(transcript.exit_status, 0) << transcript.errors;
  const std::string retry = "请输入列表中的书籍序号(0 到 0,负数从末尾数起)!\n";
  EXPECT_EQ(occurrences(transcript.output, retry), 7u);
  // The invalid bytes of the first name were searched as replacement characters.
  EXPECT_NE(site_.requests().at(0).path.find("searchkey=%841%A47%841%A47%841%A47&"), std::string::npos);
}

TEST_F(DownloadFlow, HugeNamesAndAddressesGiveShortMessages) {
  fake::FakeBook book = sample_book(37, "长址", 2);
  site_.add_book(book);
  std::string page = fake::book_page(book);
  const std::string first = chapter_path(book, 0);
  const std::string huge_path = "/" + std::string(1'000'000, 'a');
  page.replace(page.find(first), first.size(), huge_path);
  site_.route("/shu/37.html", fake::page(fake::gbk(page)));
  const fake::Transcript transcript = run(std::string(10'000'000, 'x') + "\n" + std::string(1001, 'y') + "\n" +
                                          std::string(1000, 'z') + "\n长址\n0\n");
  const std::string too_long = " \n书名过长,最多 1000 个字符,请重新输入\n" + expected::pass_start(home_.path());
  EXPECT_EQ(occurrences(transcript.output, too_long), 2u);
  // Only the name of 1,000 characters (with its one result page) and the
  // book's are searched for; then come the book page and its two chapters.
  const std::vector<fake::Request> requests = site_.requests();
  ASSERT_EQ(requests.size(), 3u + 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_LT(requests[i].path.size(), 1100u);
  EXPECT_LT(transcript.output.size(), 20'000u);
  EXPECT_NE(transcript.output.find("第 1 章 \"" + book.chapters[0].name + "\" 下载失败: 章节页面中没有正文: " +
                                   url::shown("http://www.shuku.example" + huge_path) + "\n"),
            std::string::npos);
  EXPECT_EQ(book_file("长址"), whole_book(book, {0}));
}

}  // namespace
}  // namespace downbook_test
