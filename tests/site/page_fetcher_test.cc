#include "site/page_fetcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fake_site/novel_site.h"
#include "fake_site/server.h"
#include "site/site.h"

namespace site {
namespace {

class Fetch : public ::testing::Test {
 protected:
  Fetch() { setenv("http_proxy", server_.address().c_str(), 1); }
  ~Fetch() override { unsetenv("http_proxy"); }

  static fake::Response answer(const fake::Request& request) {
    if (request.path == "/utf8") return fake::page("中文");
    return fake::page(fake::gbk("斗破苍穹 \u00A0\U00020000") + "\x80" + "A" + "\xFF");
  }

  fake::Server server_{answer};
  PageFetcher fetcher_{http::Limits{}};
};

TEST_F(Fetch, DecodesEveryPageAsGb18030) {
  EXPECT_EQ(fetcher_.get(url + "/gbk"), "斗破苍穹 \u00A0\U00020000\uFFFDA\uFFFD");
  // A UTF-8 page comes out garbled, without an error.
  const std::string garbled = fetcher_.get(url + "/utf8");
  EXPECT_FALSE(garbled.empty());
  EXPECT_NE(garbled, "中文");
}

TEST_F(Fetch, SendsTheNormalizedAddressAndTheSiteIdentity) {
  fetcher_.get(" " + url + "/a b/%7e%2F?q=中#frag");
  fetcher_.get(url + "/again");
  const std::vector<fake::Request> requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, url + "/a%20b/~%2F?q=%E4%B8%AD");
  EXPECT_EQ(requests[0].header("Referer"), url);
  const std::string agent = requests[0].header("User-Agent");
  EXPECT_NE(std::find(user_agents.begin(), user_agents.end(), agent), user_agents.end());
  EXPECT_EQ(requests[1].header("User-Agent"), agent);
  EXPECT_EQ(agent, fetcher_.user_agent());
}

}  // namespace
}  // namespace site
