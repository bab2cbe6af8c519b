#include "web/proxy.h"

#include <gtest/gtest.h>

namespace proxy {
namespace {

TEST(WindowsProxy, TakesTheHttpProxyAndTheBypassListCurlCanMatch) {
  const struct {
    const char* proxies;
    const char* bypass;
    std::optional<Setting> expected;
  } cases[] = {
      {"127.0.0.1:8080", "", Setting{"http://127.0.0.1:8080", ""}},
      {"ftp=f:21;https=s:443;http=h:3128", "", Setting{"http://h:3128", ""}},
      {"https=s:443;all:80", "", Setting{"http://all:80", ""}},
      {"https=s:443", "", std::nullopt},
      {"", "*.example.com", std::nullopt},
      {"http://p:1", "<local>;*.example.com; intra.net;10.*;192.168.1.*;a*b;*.*;*",
       Setting{"http://p:1", ".example.com,intra.net,10.0.0.0/8,192.168.1.0/24,*"}},
  };
  for (const auto& c : cases) {
    const std::optional<Setting> got = from_windows_lists(c.proxies, c.bypass);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.proxies;
    if (got) {
      EXPECT_EQ(got->proxy, c.expected->proxy) << c.proxies;
      EXPECT_EQ(got->no_proxy, c.expected->no_proxy) << c.bypass;
    }
  }
}

// The automatic configuration's answer for one site: its first proxy, or a
// direct connection where the list starts with one or is empty. The answer
// sets no bypass list, so that the reader's no_proxy still counts.
TEST(WindowsProxy, TakesTheFirstProxyOfTheScriptsAnswerUpToADirect) {
  const struct {
    const char* proxies;
    std::optional<std::string> expected;
  } cases[] = {
      {"127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"a:1;b:2", "http://a:1"},
      {" a:1 ; b:2 ", "http://a:1"},
      {"http://a:1", "http://a:1"},
      {"a:1;DIRECT", "http://a:1"},
      {"DIRECT;a:1", std::nullopt},
      {"direct", std::nullopt},
      {"", std::nullopt},
      {"https=s:443;http=h:3128", "http://h:3128"},
  };
  for (const auto& c : cases) {
    const std::optional<Setting> got = from_script_answer(c.proxies);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.proxies;
    if (got) {
      EXPECT_EQ(got->proxy, *c.expected) << c.proxies;
      EXPECT_EQ(got->no_proxy, std::nullopt) << c.proxies;
    }
  }
}

// Every page of a site is asked about as the site's own address, so that the
// answer found for one serves all of them.
TEST(WindowsProxy, AsksAboutTheSitesOwnAddress) {
  const struct {
    const char* url;
    const char* site;
  } cases[] = {
      {"http://www.shuku.example/shu/1001/1.html", "http://www.shuku.example/"},
      {"http://www.shuku.example/modules/article/search.php?searchkey=%C7%E0", "http://www.shuku.example/"},
      {"http://www.shuku.example?x=1", "http://www.shuku.example/"},
      {"http://www.shuku.example", "http://www.shuku.example/"},
      {"https://h.example:8443/a#b", "https://h.example:8443/"},
  };
  for (const auto& c : cases) EXPECT_EQ(site_address(c.url), c.site) << c.url;
}

}  // namespace
}  // namespace proxy
