// The sample site's own binary and the demo script, run as a user runs them,
// so that what the README promises keeps working.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>

#include "console/download_pass.h"
#include "fake_site/background_program.h"
#include "sample_site/catalogue.h"

namespace downbook_test {
namespace {

std::string find(const std::string& text, const std::string& pattern) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
}

const fake::FakeBook& titled(const sample::Catalogue& catalogue, const std::string& title) {
  for (const fake::FakeBook& book : catalogue.books)
    if (book.title == title) return book;
  throw std::runtime_error("no book " + title);
}

// Whether a site still answers at the proxy address, as the program sees it:
// once the site is gone, its search fails.
bool answers(const std::string& address) {
  fake::TempFolder home;
  return fake::run_program("x\n", {home.path(), address, {}}).output.find(expected::searching + "错误信息:  ") ==
         std::string::npos;
}

TEST(SampleSite, ListsTheSeriesOverItsResultPagesAndServesWholeBooks) {
  fake::BackgroundProgram site({SAMPLE_SITE_EXE, "--chapters", "300"});
  const std::string address = find(site.read_line(std::chrono::seconds(30)).value_or(""), "(http://127\\.0\\.0\\.1:\\d+)");
  ASSERT_NE(address, "");
  fake::TempFolder home;
  const fake::Transcript transcript = fake::run_program("剑\n6\n星河\n0\n", {home.path(), address, {}});
  EXPECT_EQ(transcript.errors, "");

  const sample::Catalogue catalogue = sample::catalogue(300);
  std::string rows;
  int row = 0;
  for (const fake::FakeBook& book : catalogue.books) {
    if (book.title.find("剑") == std::string::npos) continue;
    rows += "  " + std::to_string(row++) + "   ['" + book.title + "', '" + book.author + "', '" + book.words + "', '/shu/" +
            std::to_string(book.number) + "']\n";
  }
  ASSERT_GT(row, sample::results_per_page);
  EXPECT_NE(transcript.output.find(expected::listing(rows)), std::string::npos) << transcript.output;
  // A book found alone is answered with its own page, which gives no word count.
  const fake::FakeBook& long_book = titled(catalogue, "星河长歌");
  EXPECT_NE(transcript.output.find(expected::listing("  0   ['星河长歌', '" + long_book.author + "', '字数不详', '/shu/" +
                                                     std::to_string(long_book.number) + "']\n")),
            std::string::npos);

  const std::string root = expected::root(home.path());
  for (const char* title : {"问剑白云间", "星河长歌"}) {
    EXPECT_EQ(files::read_bytes(root + "/" + title + ".txt"), whole_book(titled(catalogue, title))) << title;
  }
  EXPECT_EQ(site.stop(), 0);
  EXPECT_FALSE(answers(address));
}

class DemoScript : public ::testing::Test {
 protected:
  // Runs the script as CI would: a clean environment, no terminal, the input piped in.
  // The Windows mode builds with the dependencies cached in the caller's home.
  void start(const std::string& input, std::vector<std::string> options) {
    const char* home = std::getenv("HOME");
    std::vector<std::string> command = {"/usr/bin/env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                        "HOME=" + std::string(home ? home : "/tmp"), "TMPDIR=" + temp_.path(),
                                        "BUILD_DIR=" BUILD_FOLDER, "bash", DEMO_SCRIPT};
    command.insert(command.end(), options.begin(), options.end());
    demo_ = std::make_unique<fake::BackgroundProgram>(command, input);
  }
  // The rest of the first line from here on that starts with `prefix`.
  std::string read_until(const std::string& prefix) {
    for (;;) {
      const std::optional<std::string> line = demo_->read_line(std::chrono::seconds(120));
      if (!line) {
        ADD_FAILURE() << "no line starting with \"" << prefix << "\" in\n" << output_;
        return "";
      }
      output_ += *line + "\n";
      if (line->starts_with(prefix)) return line->substr(prefix.size());
    }
  }
  std::string site_address() const { return find(output_, "(http://127\\.0\\.0\\.1:\\d+)"); }

  fake::TempFolder temp_;
  std::unique_ptr<fake::BackgroundProgram> demo_;
  std::string output_;
};

TEST_F(DemoScript, DownloadsABookFromPipedInputAndStopsTheSiteAfterwards) {
  start("青石镇\n0\n", {"--chapters", "20"});
  const std::string books = read_until("the books downloaded are in ");
  EXPECT_EQ(demo_->wait(), 0) << output_;
  ASSERT_TRUE(books.starts_with(temp_.path() + "/")) << output_;
  EXPECT_EQ(files::read_bytes(books + "/青石镇纪事.txt"), whole_book(titled(sample::catalogue(20), "青石镇纪事")));
  ASSERT_NE(site_address(), "");
  EXPECT_FALSE(answers(site_address()));
}

TEST_F(DemoScript, TheWindowsModeDownloadsWithDownbookExeUnderWine) {
  if (!std::filesystem::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  start("青石镇\n0\n", {"windows", "--chapters", "20"});
  const std::string books = read_until("the books downloaded are in ");
  EXPECT_EQ(demo_->wait(), 0) << output_;
  EXPECT_NE(output_.find("默认下载到\"D:\\DownBook\"文件夹!"), std::string::npos) << output_;
  ASSERT_TRUE(books.starts_with(temp_.path() + "/")) << output_;
  EXPECT_EQ(files::read_bytes(books + "/青石镇纪事.txt"), windows_book(titled(sample::catalogue(20), "青石镇纪事")));
  EXPECT_FALSE(answers(site_address()));
}

TEST_F(DemoScript, CtrlCDuringADownloadStopsTheSiteToo) {
  start("星河\n0\n", {"--chapters", "2000", "--delay-ms", "20"});
  read_until("共 2000 章");
  demo_->interrupt();
  EXPECT_EQ(demo_->wait(), 130) << output_;
  ASSERT_NE(site_address(), "");
  EXPECT_FALSE(answers(site_address()));
}

}  // namespace
}  // namespace downbook_test
