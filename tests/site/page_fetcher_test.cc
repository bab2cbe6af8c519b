/*
 * Points the http_proxy variable at a fake server, so that PageFetcher's requests for the site's
 * address arrive there. The server's handler makes the page bytes, the fetcher hands the decoded
 * text to a reader callback, and the tests check what comes back or what the server recorded. The
 * variable belongs to the whole process, so a test that redirects it has to restore it before
 * fetching from the fixture's server again.
 */
#include "site/page_fetcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fake_site/novel_site.h"
#include "fake_site/server.h"
#include "html/document.h"
#include "runtime/failure.h"
#include "site/site.h"
#include "web/url.h"

namespace site {
namespace {

class Fetch : public ::testing::Test {
 protected:
  Fetch() { setenv("http_proxy", server_.address().c_str(), 1); }
  ~Fetch() override { unsetenv("http_proxy"); }

  static fake::Response answer(const fake::Request& request) {
    if (request.path == "/utf8") return fake::page("中文");
    // Bytes 0x80 and 0xFF cannot start a GB18030 character, so each has to decode to U+FFFD while
    // the A between them survives. The literals are kept apart because "\x80A" would be read as
    // one hex escape.
    return fake::page(fake::gbk("斗破苍穹 \u00A0\U00020000") + "\x80" + "A" + "\xFF");
  }

  // The page's text as a reader gets it.
  std::string text_of(const std::string& address) {
    return fetcher_.read(address, [](const html::Source& page) {
      std::string text;
      char piece[100];
      while (const std::size_t got = page(piece, sizeof piece)) text.append(piece, got);
      return text;
    });
  }

  fake::Server server_{answer};
  PageFetcher fetcher_{http::Limits{}};
};

TEST_F(Fetch, DecodesEveryPageAsGb18030) {
  EXPECT_EQ(text_of(url + "/gbk"), "斗破苍穹 \u00A0\U00020000\uFFFDA\uFFFD");
  // A UTF-8 page comes out garbled, without an error.
  const std::string garbled = text_of(url + "/utf8");
  EXPECT_FALSE(garbled.empty());
  EXPECT_NE(garbled, "中文");
}

TEST_F(Fetch, SendsTheNormalizedAddressAndTheSiteIdentity) {
  // The leading space and the fragment are dropped, and %7e becomes ~, but %2F stays because a
  // decoded slash would split the path. The 中 in the query is sent as UTF-8 bytes, not GB18030.
  text_of(" " + url + "/a b/%7e%2F?q=中#frag");
  text_of(url + "/again");
  const std::vector<fake::Request> requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, url + "/a%20b/~%2F?q=%E4%B8%AD");
  EXPECT_EQ(requests[0].header("Referer"), url);
  const std::string agent = requests[0].header("User-Agent");
  EXPECT_NE(std::find(user_agents.begin(), user_agents.end(), agent), user_agents.end());
  EXPECT_EQ(requests[1].header("User-Agent"), agent);
  EXPECT_EQ(agent, fetcher_.user_agent());
}

TEST_F(Fetch, WhatTheReaderRefusesNamesThePageShortened) {
  const std::string address = url + "/" + std::string(2000, 'x');
  try {
    fetcher_.read(address, [](const html::Source&) -> int { throw Failure("页面不对"); });
    ADD_FAILURE() << "no Failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), "页面不对: " + url::shown(address));
    EXPECT_LT(std::string_view(failure.what()).size(), 400u);
  }
}

// Whatever the reader makes of a page, even its whole tree, is made within
// what one page may take.
TEST_F(Fetch, EveryPageIsReadInItsPageMemory) {
  // Empty elements, more of them than one page may take.
  std::string page;
  for (int i = 0; i < 2'000'000; ++i) page += "<i></i>";
  // The handler refers to page, which must outlive this server. Its 2,000,000 elements are 14 MB
  // of markup, against the 8 MB in the expected message.
  fake::Server crowded([&](const fake::Request&) { return fake::page("<html><body>" + page + "</body></html>"); });
  setenv("http_proxy", crowded.address().c_str(), 1);
  try {
    fetcher_.read(url + "/crowded", [](const html::Source& text) { return html::Document::parse(text).children().size(); });
    ADD_FAILURE() << "no Failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), "页面所需内存超过 8 MB,不予解析: " + url + "/crowded");
  }
  setenv("http_proxy", server_.address().c_str(), 1);
  // The fetcher reads the next page as ever.
  EXPECT_EQ(text_of(url + "/again"), "斗破苍穹 \u00A0\U00020000\uFFFDA\uFFFD");
}

}  // namespace
}  // namespace site
