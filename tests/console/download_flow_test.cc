#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "console/transcript.h"
#include "fake_site/novel_site.h"
#include "fake_site/program.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

const std::string nbsp4 = "\u00A0\u00A0\u00A0\u00A0";

fake::FakeBook sample_book(int number, std::string title, int chapters) {
  fake::FakeBook book{number, std::move(title), "某作者", "88K", {}};
  for (int i = 1; i <= chapters; ++i) {
    book.chapters.push_back({"第" + std::to_string(i) + "章 标题 " + std::to_string(i),
                             {"第一段 " + std::to_string(i) + "。", "第二段，“引号” & <尖括号>。"},
                             ""});
  }
  return book;
}

// The chapter text is cut from the page's markup, so "&", "<" and ">" stay escaped.
std::string as_markup(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return out;
}

// What the book file holds for one chapter.
std::string chapter_in_book(const fake::FakeChapter& chapter) {
  std::string text;
  for (size_t i = 0; i < chapter.paragraphs.size(); ++i) {
    text += (i ? "\n\n" : "") + nbsp4 + as_markup(chapter.paragraphs[i]);
  }
  return chapter.name + "\n\n" + text + "\n";
}

// Walks through a transcript piece by piece.
class TranscriptReader {
 public:
  explicit TranscriptReader(std::string text) : text_(std::move(text)) {}

  void expect(const std::string& piece) {
    ASSERT_EQ(text_.substr(at_, piece.size()), piece) << "at byte " << at_ << " of\n" << text_;
    at_ += piece.size();
  }
  // The lines before the line `stop`, which is consumed too.
  std::multiset<std::string> lines_until(const std::string& stop) {
    std::multiset<std::string> lines;
    while (at_ < text_.size()) {
      size_t end = text_.find('\n', at_);
      if (end == std::string::npos) break;
      std::string line = text_.substr(at_, end - at_);
      at_ = end + 1;
      if (line == stop) return lines;
      lines.insert(line);
    }
    ADD_FAILURE() << "no line \"" << stop << "\" in\n" << text_;
    return lines;
  }
  void expect_elapsed_time() {
    static const std::regex line("下载完成,耗时:[0-9]+\\.[0-9]{2} 秒!\n");
    std::smatch match;
    std::string rest = text_.substr(at_);
    ASSERT_TRUE(std::regex_search(rest, match, line, std::regex_constants::match_continuous)) << rest;
    at_ += match.length();
  }
  void expect_end() { EXPECT_EQ(text_.substr(at_), ""); }

 private:
  std::string text_;
  size_t at_ = 0;
};

class DownloadFlow : public ::testing::Test {
 protected:
  fake::Transcript run(const std::string& input) { return fake::run_program(input, {home_.path(), site_.proxy(), {}}); }
  std::string root() const { return expected::root(home_.path()); }
  std::string book_file(const std::string& folder) const { return files::read_bytes(root() + "/" + folder + ".txt"); }

  // Expects one whole pass that finds `book` as the only result and downloads it.
  void expect_download_pass(TranscriptReader& reader, const fake::FakeBook& book, const std::string& folder,
                            bool root_exists, const std::set<size_t>& failed = {}) {
    reader.expect(expected::pass_start(home_.path()) + expected::searching);
    const std::string record = "['" + book.title + "', '" + book.author + "', '字数不详', '/shu/" +
                               std::to_string(book.number) + "']";
    reader.expect(expected::listing("  0   " + record + "\n") + expected::choice_prompt);
    reader.expect("准备下载小说:  " + record + "\n");
    reader.expect(root_exists ? "\"" + root() + "\"  文件夹已存在\n" : "创建文件夹: " + root() + "\n");
    reader.expect("正在收集小说章节信息,稍候...\n\n");
    reader.expect("创建文件夹: " + folder + "\n");
    reader.expect("共 " + std::to_string(book.chapters.size()) + " 章,开始创建多进程进行下载....\n");
    std::multiset<std::string> progress;
    for (size_t i = 0; i < book.chapters.size(); ++i) {
      if (!failed.count(i)) progress.insert("正在下载: " + book.chapters[i].name);
    }
    std::multiset<std::string> lines = reader.lines_until("下载完成,开始合并章节,请稍后...");
    std::multiset<std::string> errors;
    for (auto line = lines.begin(); line != lines.end();) {
      line = line->starts_with("错误信息:  ") ? (errors.insert(*line), lines.erase(line)) : std::next(line);
    }
    EXPECT_EQ(lines, progress);
    EXPECT_EQ(errors.size(), failed.size());
    for (size_t i : failed) {
      const std::string mention = "第 " + std::to_string(i + 1) + " 章 \"" + book.chapters[i].name + "\" 下载失败: ";
      EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
        return e.find(mention) != std::string::npos;
      })) << mention;
    }
    reader.expect("章节合并完成,删除临时文件...\n");
    if (!failed.empty()) {
      reader.expect("有 " + std::to_string(failed.size()) + " 章下载失败,书籍文件中缺少这些章节!\n");
    }
    reader.expect_elapsed_time();
  }

  std::string whole_book(const fake::FakeBook& book, const std::set<size_t>& failed = {}) {
    std::string text;
    for (size_t i = 0; i < book.chapters.size(); ++i) {
      if (!failed.count(i)) text += chapter_in_book(book.chapters[i]);
    }
    return text;
  }

  fake::TempFolder home_;
  fake::NovelSite site_;
};

TEST_F(DownloadFlow, ABookIsDownloadedMergedInOrderAndItsFolderRemoved) {
  fake::FakeBook book = sample_book(12345, "斗破苍穹", 25);
  site_.add_book(book);
  TranscriptReader reader(run("斗破苍穹\n0\n").output);
  expect_download_pass(reader, book, "斗破苍穹", false);
  reader.expect(expected::pass_start(home_.path()));
  reader.expect_end();
  EXPECT_EQ(book_file("斗破苍穹"), whole_book(book));
  EXPECT_FALSE(fs::exists(root() + "/斗破苍穹"));
  EXPECT_EQ(site_.requests().size(), 2u + book.chapters.size());
}

TEST_F(DownloadFlow, TheSameTitleTwiceIsAppendedAndTheRootIsFoundTheSecondTime) {
  fake::FakeBook book = sample_book(7, "剑来", 3);
  site_.add_book(book);
  TranscriptReader reader(run("剑来\n0\n剑来\n-1\n").output);
  expect_download_pass(reader, book, "剑来", false);
  expect_download_pass(reader, book, "剑来", true);
  reader.expect(expected::pass_start(home_.path()));
  reader.expect_end();
  EXPECT_EQ(book_file("剑来"), whole_book(book) + whole_book(book));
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
  std::ofstream(root() + "/旧书/00005.txt") << "stale chapter\n";
  std::ofstream(root() + "/旧书/00001.txt") << "stale first\n";
  TranscriptReader reader(run("旧书\n0\n").output);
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
  expect_download_pass(reader, shown, "___逃出_生天_", false);
  EXPECT_EQ(book_file("___逃出_生天_"), whole_book(book));
  EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1);
}

TEST_F(DownloadFlow, FailedChaptersAreReportedAndTheRestIsMerged) {
  fake::FakeBook book = sample_book(11, "残书", 6);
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

}  // namespace

namespace {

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
  EXPECT_EQ(run("文件\n0\n").output,
            refused(book, "\"" + root() + "\"  文件夹已存在\n", root() + " 已存在,但不是文件夹"));
  EXPECT_EQ(files::read_bytes(root()), "mine");
}

TEST_F(DownloadRefusals, ABookFolderNameThatIsAFileIsLeftAlone) {
  fake::FakeBook book = sample_book(21, "同名", 1);
  site_.add_book(book);
  fs::create_directories(root());
  std::ofstream(root() + "/同名") << "mine";
  EXPECT_EQ(run("同名\n0\n").output, refused(book, "\"" + root() + "\"  文件夹已存在\n正在收集小说章节信息,稍候...\n\n",
                                             "同名 已存在,但不是文件夹"));
  EXPECT_EQ(files::read_bytes(root() + "/同名"), "mine");
}

TEST_F(DownloadRefusals, ABookPageWithoutAChapterListKeepsAnOldBookFolder) {
  fake::FakeBook book = sample_book(22, "无目录", 1);
  site_.add_book(book);
  site_.route("/shu/22.html", fake::page(fake::gbk("<html><body><p>维护中</p></body></html>")));
  fs::create_directories(root() + "/无目录");
  std::ofstream(root() + "/无目录/00001.txt") << "kept\n";
  EXPECT_EQ(run("无目录\n0\n").output,
            refused(book, "\"" + root() + "\"  文件夹已存在\n",
                    "书籍页面中没有章节目录: http://www.shuku.example/shu/22.html"));
  EXPECT_EQ(files::read_bytes(root() + "/无目录/00001.txt"), "kept\n");
}

}  // namespace
