// The sample site's own binary and the demo script, run as a user runs them,
// so that what the README promises keeps working.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>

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

// The processes, not yet ended, with an environment variable that starts with `entry`.
std::vector<pid_t> processes_with(const std::string& entry) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(process.path() / "stat");
    std::string state;
    std::getline(stat, state);
    if (const size_t after_name = state.rfind(") "); after_name == std::string::npos || state[after_name + 2] == 'Z') {
      continue;
    }
    std::ifstream environment(process.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(environment, variable, '\0');) {
      if (variable.starts_with(entry)) {
        found.push_back(std::stoi(name));
        break;
      }
    }
  }
  return found;
}

// Whether a site still answers at the proxy address, as the program sees it:
// once the site is gone, its search fails.
bool answers(const std::string& address) {
  fake::TempFolder home;
  return fake::run_program("x\n", {home.path(), address, {}}).output.find(expected::searching + "错误信息:  ") ==
         std::string::npos;
}

// Started alone, the site names a command that downloads through it; the download here runs that command.
TEST(SampleSite, ListsTheSeriesOverItsResultPagesAndServesWholeBooks) {
  fake::BackgroundProgram site({SAMPLE_SITE_EXE, "--chapters", "300"});
  const std::string address = find(site.read_line(std::chrono::seconds(30)).value_or(""), "(http://127\\.0\\.0\\.1:\\d+)");
  ASSERT_NE(address, "");
  const std::string hint = site.read_line(std::chrono::seconds(30)).value_or("");
  ASSERT_EQ(find(hint, "^try it with: http_proxy=(\\S+) "), address) << hint;
  const std::string program = find(hint, "^try it with: http_proxy=\\S+ (\\S+)$");
  fake::TempFolder home;
  const fake::Transcript transcript =
      fake::run_program("剑\n6\n星河\n0\n", {home.path(), address, {}}, std::chrono::seconds(120), program);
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
  void start(const std::string& input, std::vector<std::string> options, const std::string& build = BUILD_FOLDER) {
    const char* home = std::getenv("HOME");
    std::vector<std::string> command = {"/usr/bin/env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                        "HOME=" + std::string(home ? home : "/tmp"), "TMPDIR=" + temp_.path(),
                                        "BUILD_DIR=" + build, "bash", DEMO_SCRIPT};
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
  // Everything it writes until its output ends.
  void read_all() {
    while (const std::optional<std::string> line = demo_->read_line(std::chrono::seconds(120))) output_ += *line + "\n";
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
  // The demo runs the program itself: the site's hint to run it is left out.
  EXPECT_EQ(output_.find("try it with"), std::string::npos) << output_;
}

// It builds nothing: the build folder named is not even made.
TEST_F(DemoScript, HelpAnswersWithoutBuildingAndNamesTheWindowsModeAndTheSiteOptions) {
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--help"}, {"windows", "--help"}}) {
    output_.clear();
    const std::string build = temp_.path() + "/no-build";
    start("", options, build);
    read_all();
    EXPECT_EQ(demo_->wait(), 0) << output_;
    for (const char* named : {"windows", "--port N", "--delay-ms N", "--chapters N"}) {
      EXPECT_NE(output_.find(named), std::string::npos) << named << " in\n" << output_;
    }
    EXPECT_FALSE(std::filesystem::exists(build)) << options.front();
  }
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

// wine at times never ends a program that ends itself on Ctrl-C. Here every
// process of the demo's own wine prefix is stopped, so that none can end by
// itself: the demo ends all the same, and ends them.
TEST_F(DemoScript, CtrlCEndsTheWindowsModeAndItsWineEvenWhenTheProgramCannotEnd) {
  if (!std::filesystem::exists(DOWNBOOK_WINDOWS_EXE)) GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE;
  start("星河\n0\n", {"windows", "--delay-ms", "200"});
  read_until("共 3000 章");
  const std::string own_wine = "WINEPREFIX=" + temp_.path() + "/";
  const std::vector<pid_t> stuck = processes_with(own_wine);
  ASSERT_FALSE(stuck.empty()) << output_;
  for (const pid_t process : stuck) kill(process, SIGSTOP);
  demo_->interrupt();
  EXPECT_EQ(demo_->wait_for(std::chrono::seconds(60)), 130) << "still running after Ctrl-C";
  // Killed processes take a moment to go under load.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!processes_with(own_wine).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(processes_with(own_wine), std::vector<pid_t>{});
  EXPECT_FALSE(answers(site_address()));
  for (const pid_t process : processes_with(own_wine)) kill(process, SIGKILL);  // what a failure left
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
