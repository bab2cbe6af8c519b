/*
 * Runs the program on piped input against a fake site reached as its proxy, then compares the
 * whole transcript and the paths the site was asked for. The fixture gives each test a fresh home
 * folder and site; a test fills the site first, then calls run(), then reads paths(). The end of
 * the input ends the program, so an expected output stops at whichever prompt was waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "console/transcript.h"
#include "fake_site/novel_site.h"
#include "fake_site/program.h"

namespace {

// Keys in the expected paths are percent-encoded GBK, two bytes to a Chinese character: 斗破 becomes
// %B6%B7%C6%C6.
const std::string search_prefix = "/modules/article/search.php?searchtype=articlename&searchkey=";

// One short chapter is enough, since these tests stop before a download.
fake::FakeBook book(int number, std::string title, std::string author, std::string words) {
  return {number, std::move(title), std::move(author), std::move(words), {{"第一章", {"正文"}, ""}}};
}

class SearchFlow : public ::testing::Test {
 protected:
  // The check of the error output does not stop the test, so the caller still gets a transcript to
  // compare.
  fake::Transcript run(const std::string& input) {
    fake::Transcript transcript = fake::run_program(input, {home_.path(), site_.proxy(), {}});
    EXPECT_EQ(transcript.errors, "");
    return transcript;
  }
  // In the order the site recorded them, over all runs since the site was made or clear_requests()
  // was called.
  std::vector<std::string> paths() const {
    std::vector<std::string> paths;
    for (const fake::Request& request : site_.requests()) paths.push_back(request.path);
    return paths;
  }

  fake::TempFolder home_;
  fake::NovelSite site_;
};

// The listing drops the space inside the title, and 5313K is not shown because the book's own page
// gives no word count.
TEST_F(SearchFlow, ABookOwnPageListsOneRecordWithUnknownWordCount) {
  site_.add_book(book(12345, "斗破 苍穹", "天蚕土豆", "5313K"));
  fake::Transcript transcript = run("斗破\n");
  const std::string home = home_.path();
  EXPECT_EQ(transcript.output, expected::pass_start(home) + expected::searching +
                                   expected::listing("  0   ['斗破苍穹', '天蚕土豆', '字数不详', '/shu/12345']\n") +
                                   expected::choice_prompt);
  EXPECT_EQ(transcript.exit_status, 0);
  // One request only: a book's own page has no result pages to follow.
  EXPECT_EQ(paths(), std::vector<std::string>{search_prefix + "%B6%B7%C6%C6&submit=%CB%D1%CB%F7"});
  // The connection goes to the proxy, but the request must still name the real host.
  EXPECT_EQ(site_.requests().at(0).host, "www.shuku.example");
}

TEST_F(SearchFlow, EveryResultPageIsReadInOrderAndNumberedOnward) {
  for (int i = 1; i <= 5; ++i) site_.add_book(book(100 + i, "剑" + std::to_string(i), "作者" + std::to_string(i), std::to_string(i) + "0K"));
  // Five books at two a page make three pages. The first answer is not counted as page 1, so four
  // requests are expected.
  site_.set_results_per_page(2);
  // Bad answers get a message and the prompt again; the end of input ends the program.
  fake::Transcript transcript = run("剑\nx\n5\n-6\n\n");
  std::string rows;
  // The row number starts at 0 and the book number at 101: i = 3 gives row 2 and /shu/103.
  for (int i = 1; i <= 5; ++i) {
    rows += "  " + std::to_string(i - 1) + "   ['剑" + std::to_string(i) + "', '作者" + std::to_string(i) + "', '" +
            std::to_string(i) + "0K', '/shu/10" + std::to_string(i) + "']\n";
  }
  // With five rows 0 to 4 and -5 to -1 are valid, so 5 and -6 each miss by one. With x and the
  // empty line that makes four refusals.
  const std::string retry = "请输入列表中的书籍序号(0 到 4,负数从末尾数起)!\n" + expected::choice_prompt;
  EXPECT_EQ(transcript.output, expected::pass_start(home_.path()) + expected::searching + expected::listing(rows) +
                                   expected::choice_prompt + retry + retry + retry + retry);
  EXPECT_EQ(transcript.exit_status, 0);
  const std::string key = "%BD%A3";
  const std::string page = search_prefix + key + "&page=";
  EXPECT_EQ(paths(), (std::vector<std::string>{search_prefix + key + "&submit=%CB%D1%CB%F7", page + "1", page + "2",
                                               page + "3"}));
}

TEST_F(SearchFlow, ASiteThatAlwaysListsShowsOneHitAsAListing) {
  site_.add_book(book(9, "孤本", "佚名", "3K"));
  // Without this a single hit is answered with the book's own page, and the word count 3K would be
  // lost.
  site_.set_single_book_answers(false);
  fake::Transcript transcript = run("孤本\n");
  EXPECT_EQ(transcript.output, expected::pass_start(home_.path()) + expected::searching +
                                   expected::listing("  0   ['孤本', '佚名', '3K', '/shu/9']\n") + expected::choice_prompt);
  EXPECT_EQ(paths().size(), 2u);  // the answer, then its page 1
}

TEST_F(SearchFlow, NothingFoundEndsThePassAndTheNextOneStarts) {
  site_.add_book(book(1, "剑来", "烽火", "1K"));
  fake::Transcript transcript = run("没有这本书\n");
  const std::string start = expected::pass_start(home_.path());
  EXPECT_EQ(transcript.output, start + expected::searching + expected::not_found + start);
  EXPECT_EQ(transcript.exit_status, 0);
  // The download folder must not appear before there is a book to save.
  EXPECT_FALSE(std::filesystem::exists(expected::root(home_.path())));
}

TEST_F(SearchFlow, ANameIsSearchedAsTypedSpacesAndAll) {
  run(" a b \n");
  EXPECT_EQ(paths().at(0), search_prefix + "%20a%20b%20&submit=%CB%D1%CB%F7");
  // Otherwise at(0) would still be the first run's request. The second run shows that an empty
  // name is searched too.
  site_.clear_requests();
  run("\n");
  EXPECT_EQ(paths().at(0), search_prefix + "&submit=%CB%D1%CB%F7");
}

TEST_F(SearchFlow, AnAnswerOfNoKnownShapeIsReportedAndTheNextPassStarts) {
  site_.route(search_prefix + "x&submit=%CB%D1%CB%F7", fake::page("<html><body>busy</body></html>"));
  fake::Transcript transcript = run("x\n");
  const std::string start = expected::pass_start(home_.path());
  EXPECT_EQ(transcript.output, start + expected::searching + "错误信息:  搜索结果页面中既没有分页链接也没有书籍信息: http://www.shuku.example" +
                                   search_prefix + "x&submit=%CB%D1%CB%F7\n" + start);
}

// A site that claims more result pages than any title search has, or serves
// more rows than any listing could show, ends the pass with a message
// instead of holding the program for ever.
TEST_F(SearchFlow, ResultsPastWhatAListingCanHoldEndThePassWithAMessage) {
  // A first answer whose link to the last page is all the program learns of the number of pages.
  const auto answer = [&](const std::string& name, const std::string& pages) {
    site_.route(search_prefix + name + "&submit=%CB%D1%CB%F7",
                fake::page("<a class=\"last\" href=\"/r/" + name + "/" + pages + "\">" + pages + "</a>"));
  };
  answer("endless", "999999999999");
  // Exactly 1000 pages is still accepted, so this search goes on to the limit on size.
  answer("wide", "1000");
  std::string rows = "<table class=\"grid\"><tr><th>h</th></tr>";
  // Twenty names of 100,000 bytes make 2,000,000 a page: eight pages stay below 16 × 1,048,576 =
  // 16,777,216, the ninth passes it.
  for (int i = 0; i < 20; ++i) {
    rows += "<tr>\n<td><a href=\"/shu/" + std::to_string(i) + "/\">" + fake::gbk(std::string(100'000, 'x')) +
            "</a></td>\n<td>a</td>\n<td>b</td>\n<td>c</td>\n<td>d</td>\n<td>e</td></tr>";
  }
  for (int page = 1; page <= 20; ++page) site_.route("/r/wide/" + std::to_string(page), fake::page(rows + "</table>"));

  fake::Transcript transcript = run("endless\nwide\n");
  const std::string start = expected::pass_start(home_.path());
  EXPECT_EQ(transcript.output, start + expected::searching +
                                   "错误信息:  搜索结果共 999999999999 页,多于 1000 页,请输入更确切的书名: http://www.shuku.example" +
                                   search_prefix + "endless&submit=%CB%D1%CB%F7\n" + start + expected::searching +
                                   "错误信息:  搜索结果过多,请输入更确切的书名\n" + start);
  // The first answer alone; then the second and the pages it took to pass 16 MB of records.
  EXPECT_EQ(paths().size(), 1u + 1u + 9u);
}

TEST(SearchFlowOffline, AFailedRequestIsReportedOnOneLineNamingTheAddress) {
  fake::TempFolder home;
  // Nothing listens on port 9 of the loopback address.
  fake::Transcript transcript = fake::run_program("a\n", {home.path(), "http://127.0.0.1:9", {}});
  const std::string start = expected::pass_start(home.path());
  // The reason for the failure is not compared, only what surrounds it: the message's start, the
  // address and the next pass.
  ASSERT_TRUE(transcript.output.starts_with(start + expected::searching + "错误信息:  ")) << transcript.output;
  EXPECT_NE(transcript.output.find("http://www.shuku.example/modules/article/search.php"), std::string::npos);
  EXPECT_TRUE(transcript.output.ends_with("\n" + start));
  EXPECT_EQ(transcript.exit_status, 0);
  EXPECT_EQ(transcript.errors, "");
}

}  // namespace
