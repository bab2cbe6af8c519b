/*
 * Runs the whole program against a fake book site, with typed lines as its input, and checks both
 * its transcript and what it leaves on disk. The successful passes go through
 * expect_download_pass, which consumes the transcript piece by piece, and then compare the book
 * file with whole_book. The refusals at the end compare the entire output with one expected string
 * and check that the user's files are untouched.
 */
#include "console/download_pass.h"

namespace downbook_test {
namespace {

TEST_F(DownloadFlow, ABookIsDownloadedMergedInOrderAndItsFolderRemoved) {
  fake::FakeBook book = sample_book(12345, "斗破苍穹", 25);
  site_.add_book(book);
  // The typed lines are the title to search for and the number of the result. The input then ends,
  // which is why one more pass start is the last thing printed.
  TranscriptReader reader(run("斗破苍穹\n0\n").output);
  expect_download_pass(reader, book, "斗破苍穹", false);
  reader.expect(expected::pass_start(home_.path()));
  reader.expect_end();
  EXPECT_EQ(book_file("斗破苍穹"), whole_book(book));
  EXPECT_FALSE(fs::exists(root() + "/斗破苍穹"));
  // 25 chapters make 27 requests: the search, the book page and one for each chapter.
  EXPECT_EQ(site_.requests().size(), 2u + book.chapters.size());
}

TEST_F(DownloadFlow, TheSameTitleTwiceIsAppendedAndTheRootIsFoundTheSecondTime) {
  fake::FakeBook book = sample_book(7, "剑来", 3);
  site_.add_book(book);
  // The second pass chooses -1, which also picks the only result listed.
  TranscriptReader reader(run("剑来\n0\n剑来\n-1\n").output);
  expect_download_pass(reader, book, "剑来", false);
  expect_download_pass(reader, book, "剑来", true);
  reader.expect(expected::pass_start(home_.path()));
  reader.expect_end();
  // The second download adds to the book file left by the first, so the text stands there twice.
  EXPECT_EQ(book_file("剑来"), whole_book(book) + whole_book(book));
}

// However a page ends the lines of its text, each is one line end in the book.
TEST_F(DownloadFlow, EachLineEndOfAPageIsOneLineEndInTheBook) {
  // The three chapters use CR LF, a lone CR and LF in turn, while whole_book writes LF for all of
  // them.
  fake::FakeBook book = line_ends_book(14, "行尾");
  site_.add_book(book);
  TranscriptReader reader(run("行尾\n0\n").output);
  expect_download_pass(reader, book, "行尾", false);
  EXPECT_EQ(book_file("行尾"), whole_book(book));
}

TEST_F(DownloadFlow, ABookWithoutChaptersGivesAnEmptyBookFile) {
  fake::FakeBook book = sample_book(8, "空书", 0);
  site_.add_book(book);
  TranscriptReader reader(run("空书\n0\n").output);
  expect_download_pass(reader, book, "空书", false);
  EXPECT_EQ(book_file("空书"), "");
  EXPECT_FALSE(fs::exists(root() + "/空书"));
}

TEST_F(DownloadFlow, AStaleBookFolderIsReplacedBeforeTheDownload) {
  fake::FakeBook book = sample_book(9, "旧书", 2);
  site_.add_book(book);
  fs::create_directories(root() + "/旧书");
  // 00005.txt lies past the two chapters, so no new chapter file would take its place and its text
  // would reach the book if the folder were kept. 00001.txt has the name of a new chapter's file.
  std::ofstream(root() + "/旧书/00005.txt") << "stale chapter\n";
  std::ofstream(root() + "/旧书/00001.txt") << "stale first\n";
  TranscriptReader reader(run("旧书\n0\n").output);
  // Making the stale folder also made the download root, so the pass finds the root instead of
  // creating it.
  expect_download_pass(reader, book, "旧书", true);
  EXPECT_EQ(book_file("旧书"), whole_book(book));
}

TEST_F(DownloadFlow, ATitleIsMadeSafeAsAFolderName) {
  fake::FakeBook book = sample_book(10, "..\\逃出:生天/", 2);
  site_.add_book(book);
  TranscriptReader reader(run("生天\n0\n").output);
  // The listing shows the title with its backslash doubled.
  fake::FakeBook shown = book;
  shown.title = "..\\\\逃出:生天/";
  // Each dot, backslash, colon and slash becomes one underscore: the three characters in front
  // give "___".
  expect_download_pass(reader, shown, "___逃出_生天_", false);
  EXPECT_EQ(book_file("___逃出_生天_"), whole_book(book));
  // The one entry is the book file: the chapter folder is gone, and no part of the title made a
  // folder of its own.
  EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1);
}

TEST_F(DownloadFlow, FailedChaptersAreReportedAndTheRestIsMerged) {
  fake::FakeBook book = sample_book(11, "残书", 6);
  // Indexes count from 0 and page numbers from 1, so chapters 2, 4 and 6 fail as {1, 3, 5}: one
  // page without content, one dropped connection and one 404.
  book.chapters[1].content_attributes = " class=\"ad\"";  // no content block on this page
  site_.add_book(book);
  fake::Response dropped;
  dropped.drop = true;
  site_.route("/shu/11/4.html", dropped);
  fake::Response missing = fake::page("not found");
  missing.status = 404;
  site_.route("/shu/11/6.html", missing);
  TranscriptReader reader(run("残书\n0\n").output);
  expect_download_pass(reader, book, "残书", false, {1, 3, 5});
  EXPECT_EQ(book_file("残书"), whole_book(book, {1, 3, 5}));
}

// A relative HOME is taken from the working folder: the download folder is
// shown and used whole.
TEST_F(DownloadFlow, ARelativeHomeGivesAWholeDownloadFolder) {
  fake::FakeBook book = sample_book(15, "相对", 2);
  site_.add_book(book);
  fake::Command command = fake::downbook_command({"家/./书房", site_.proxy(), {}});
  command.argv.insert(command.argv.begin(), {"env", "-C", home_.path()});  // the working folder
  // The "." in the relative HOME is gone from the path the program shows.
  const std::string root = home_.path() + "/家/书房/DownBook";
  fs::create_directories(root);
  TranscriptReader reader(fake::run_command(command, "相对\n0\n", std::chrono::seconds(60)).output);
  // The fixture's own version would expect the root directly under home_, so the free function is
  // called with this root.
  downbook_test::expect_download_pass(reader, root, book, "相对", true);
  reader.expect(expected::pass_start_in(root));
  EXPECT_EQ(files::read_bytes(root + "/相对.txt"), whole_book(book));
}

// Builds the full transcript of a refused download. It ends with a new pass start, since an error
// ends the pass and not the program.
class DownloadRefusals : public DownloadFlow {
 protected:
  // The transcript of a pass that ends with `message` after the choice of `book`.
  std::string refused(const fake::FakeBook& book, const std::string& before_error, const std::string& message) {
    const std::string record = "['" + book.title + "', '" + book.author + "', '字数不详', '/shu/" +
                               std::to_string(book.number) + "']";
    const std::string start = expected::pass_start(home_.path());
    return start + expected::searching + expected::listing("  0   " + record + "\n") + expected::choice_prompt +
           "准备下载小说:  " + record + "\n" + before_error + "错误信息:  " + message + "\n" + start;
  }
};

TEST_F(DownloadRefusals, ADownloadRootThatIsAFileIsLeftAlone) {
  fake::FakeBook book = sample_book(20, "文件", 1);
  site_.add_book(book);
  std::ofstream(root()) << "mine";
  // The path exists, so the line saying the folder was found still comes before the error.
  EXPECT_EQ(run("文件\n0\n").output,
            refused(book, "\"" + root() + "\"  文件夹已存在\n", root() + " 已存在,但不是文件夹"));
  EXPECT_EQ(files::read_bytes(root()), "mine");
}

TEST_F(DownloadRefusals, ABookFolderNameThatIsAFileIsLeftAlone) {
  fake::FakeBook book = sample_book(21, "同名", 1);
  site_.add_book(book);
  fs::create_directories(root());
  std::ofstream(root() + "/同名") << "mine";
  // This refusal comes later in the pass, after the line about collecting chapters.
  EXPECT_EQ(run("同名\n0\n").output, refused(book, "\"" + root() + "\"  文件夹已存在\n正在收集小说章节信息,稍候...\n\n",
                                             "同名 已存在,但不是文件夹"));
  EXPECT_EQ(files::read_bytes(root() + "/同名"), "mine");
}

TEST_F(DownloadRefusals, ABookPageWithoutAChapterListKeepsAnOldBookFolder) {
  fake::FakeBook book = sample_book(22, "无目录", 1);
  site_.add_book(book);
  // Only the book page is replaced, so the search still lists the book and the pass fails once it
  // is chosen.
  site_.route("/shu/22.html", fake::page(fake::gbk("<html><body><p>维护中</p></body></html>")));
  fs::create_directories(root() + "/无目录");
  std::ofstream(root() + "/无目录/00001.txt") << "kept\n";
  EXPECT_EQ(run("无目录\n0\n").output,
            refused(book, "\"" + root() + "\"  文件夹已存在\n",
                    "书籍页面中没有章节目录: http://www.shuku.example/shu/22.html"));
  // The chapter list is read before the old folder is cleared, so a failure there leaves the
  // earlier chapters in place.
  EXPECT_EQ(files::read_bytes(root() + "/无目录/00001.txt"), "kept\n");
}

}  // namespace
}  // namespace downbook_test
