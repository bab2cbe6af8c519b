#include "web/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(UrlNormalize, GivesStandardPercentEncodedForm) {
  const Case cases[] = {
      {"already normal", "http://www.shuku.example/book/12/34.html", "http://www.shuku.example/book/12/34.html"},
      {"empty", "", ""},
      {"only white space", " \t\r\n", ""},
      {"leading white space and control chars dropped", " \t\n\x01\x1fhttp://a/b", "http://a/b"},
      {"inner and trailing spaces encoded", "http://a/b c ", "http://a/b%20c%20"},
      {"fragment cut off", "http://a/b?x=1#top#more", "http://a/b?x=1"},
      {"fragment alone", "#top", ""},
      {"reserved and sub-delims kept", "http://u@a:8/p;q=1,2/!$&'()*+[]?k=v", "http://u@a:8/p;q=1,2/!$&'()*+[]?k=v"},
      {"unreserved kept", "AZaz09-._~", "AZaz09-._~"},
      {"unsafe ASCII encoded", "\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"inner control chars and DEL encoded", "a\x01" "b\x7f", "a%01b%7F"},
      {"UTF-8 bytes encoded upper-case", "http://a/书", "http://a/%E4%B9%A6"},
      {"stray high bytes encoded", "\xff\x80", "%FF%80"},
      {"escapes of other chars kept, case unchanged", "%2f%2F%e4%B9%20%25%3f", "%2f%2F%e4%B9%20%25%3f"},
      {"escapes of unreserved chars decoded", "%41%7a%2D%2e%5F%7e%30", "Az-._~0"},
      {"lone percent at end", "100%", "100%25"},
      {"percent with one hex digit", "%4", "%254"},
      {"percent with non-hex", "%zz%4g", "%25zz%254g"},
      {"percent before an escape", "%%41", "%25A"},
  };
  for (const auto& c : cases) EXPECT_EQ(url::normalize(c.input), c.expected) << c.what;
}

TEST(UrlNormalize, IsIdempotent) {
  for (const std::string input : {" http://a/书 名?q=%zz&r=%41#x", "\"%2f%7e\x7f"}) {
    const std::string once = url::normalize(input);
    EXPECT_EQ(url::normalize(once), once) << input;
  }
}

}  // namespace
