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

}  // namespace
}  // namespace proxy
