#include "web/proxy.h"

#include <gtest/gtest.h>

#include <windows.h>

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

// Every address of a site is asked about as the site's own, so that the
// answer found for one serves all of them: whatever its path, query, user,
// case and default port, as libcurl reads the address.
TEST(WindowsProxy, AsksAboutTheSitesOwnAddress) {
  const struct {
    const char* url;
    std::optional<std::string> site;
  } cases[] = {
      {"http://www.shuku.example/shu/1001/1.html", "http://www.shuku.example/"},
      {"http://www.shuku.example/modules/article/search.php?searchkey=%C7%E0", "http://www.shuku.example/"},
      {"http://www.shuku.example?x=1", "http://www.shuku.example/"},
      {"http://www.shuku.example", "http://www.shuku.example/"},
      {"HTTP://WWW.Shuku.Example:80/a", "http://www.shuku.example/"},
      {"http://reader:secret@www.shuku.example/a", "http://www.shuku.example/"},
      {"https://h.example:8443/a#b", "https://h.example:8443/"},
      {"https://h.example:443/a", "https://h.example/"},
      {"http://[::1]:8080/a", "http://[::1]:8080/"},
      {"http://www.shuku.example:99999/a", std::nullopt},
      {"/shu/1001/1.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(site_address(c.url), c.site) << c.url;
}

// Only the variables libcurl reads for an address's scheme leave the system
// setting out: an https proxy alone is no proxy for the http site.
TEST(WindowsProxy, OnlyTheSchemesOwnProxyVariablesOrAllProxyWin) {
  const struct {
    const wchar_t* name;
    const wchar_t* value;
    bool for_http;
    bool for_https;
  } cases[] = {
      {L"HTTPS_PROXY", L"http://127.0.0.1:1", false, true},
      {L"https_proxy", L"http://127.0.0.1:1", false, true},
      {L"http_proxy", L"http://127.0.0.1:1", true, false},
      {L"HTTP_PROXY", L"http://127.0.0.1:1", true, false},  // Windows' names have no case, for libcurl neither
      {L"ALL_PROXY", L"http://127.0.0.1:1", true, true},
      {L"all_proxy", L"", false, false},  // empty: none, as libcurl takes it
      {L"ftp_proxy", L"http://127.0.0.1:1", false, false},
  };
  for (const wchar_t* name : {L"http_proxy", L"https_proxy", L"all_proxy", L"ftp_proxy"}) {
    ASSERT_TRUE(SetEnvironmentVariableW(name, nullptr) || GetLastError() == ERROR_ENVVAR_NOT_FOUND);
  }
  for (const auto& c : cases) {
    ASSERT_TRUE(SetEnvironmentVariableW(c.name, c.value));
    EXPECT_EQ(proxy_variable_set("http"), c.for_http) << c.name;
    EXPECT_EQ(proxy_variable_set("https"), c.for_https) << c.name;
    SetEnvironmentVariableW(c.name, nullptr);
  }
}

}  // namespace
}  // namespace proxy
