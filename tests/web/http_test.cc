#include "web/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/failure.h"
#include "fake_site/server.h"

namespace {

const std::string site = "http://www.shuku.example";
const std::string accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const std::string agent = "TestAgent/1.0 (downbook)";

// A body long enough to arrive in many pieces, with bytes of every value.
std::string long_body() {
  std::string body;
  for (int i = 0; i < 200000; ++i) body += static_cast<char>((i * 7) % 256);
  return body;
}

fake::Response answer(int status, std::string body, fake::Coding coding = fake::Coding::identity) {
  fake::Response response;
  response.status = status;
  response.body = std::move(body);
  response.coding = coding;
  return response;
}

// A body the test codes itself, named by a Content-Encoding of its own.
fake::Response precoded(std::string body, std::string codings) {
  fake::Response response = answer(200, std::move(body));
  response.precoded = true;
  response.headers.emplace_back("Content-Encoding", std::move(codings));
  return response;
}

// The site as the tests see it, chosen by path.
fake::Response route(const fake::Request& request) {
  const std::string& path = request.path;
  if (request.target.starts_with("ftp:")) return fake::page("ftp file");
  if (path == "/page") return fake::page("hello");
  if (path == "/status/404") return answer(404, "missing");
  if (path == "/status/500") return answer(500, "broken");
  if (path.starts_with("/hop/")) {
    const int left = std::stoi(path.substr(5));
    if (left == 0) return fake::page("end of chain");
    return fake::redirect(302, "/hop/" + std::to_string(left - 1));
  }
  if (path == "/to-ftp") return fake::redirect(302, "ftp://www.shuku.example/file");
  if (path == "/cookie/start") return fake::redirect(302, "/cookie/next", {{"Set-Cookie", "sid=abc; Path=/"}});
  if (path == "/cookie/next") return fake::page(request.header("Cookie"));  // echoes what arrived
  if (path == "/coded/identity") return answer(200, long_body());
  if (path == "/coded/gzip") return answer(200, long_body(), fake::Coding::gzip);
  if (path == "/coded/deflate") return answer(200, long_body(), fake::Coding::deflate);
  if (path == "/coded/bare-deflate") return answer(200, long_body(), fake::Coding::bare_deflate);
  if (path == "/coded/stacked") {
    return precoded(fake::coded(fake::coded(long_body(), fake::Coding::gzip), fake::Coding::deflate),
                    "x-gzip, identity,DEFLATE");
  }
  if (path == "/coded/unknown") return precoded(long_body(), "br");

  if (path == "/huge/announced") {
    fake::Response liar = fake::page("short");
    liar.announced_length = 1'000'000'000'000ULL;
    return liar;
  }
  if (path == "/huge/body") return fake::page(std::string(http::max_page_bytes + 1, 'x'));
  if (path == "/huge/bomb") {
    static const fake::Response bomb = fake::gzip_bomb("<p>", 2 * http::max_page_bytes, 'x', "</p>");
    return bomb;
  }
  if (path == "/huge/stacked-bomb") {
    // Small on the wire; its inner layer alone decodes to twice the cap.
    static const fake::Response bomb =
        precoded(fake::coded(fake::gzip_bomb("<p>", 2 * http::max_page_bytes, 'x', "</p>").body, fake::Coding::gzip),
                 "gzip, gzip");
    return bomb;
  }
  if (path == "/huge/cap") return fake::page(std::string(http::max_page_bytes, 'x'));
  if (path == "/slow") {
    fake::Response slow = fake::page("late");
    slow.delay = std::chrono::seconds(5);
    return slow;
  }
  if (path == "/drop") {
    fake::Response dropped;
    dropped.drop = true;
    return dropped;
  }
  return answer(404, "no route");
}

// Reads a body as a parser does, a few bytes at a time, at most `most` of them.
std::string read_in_pieces(http::Body& body, size_t most = std::string::npos) {
  std::string read;
  char piece[4000];
  for (size_t size = 1; read.size() < most; size = size * 7 % sizeof piece + 1) {
    const size_t asked = std::min(size, most - read.size());
    const size_t got = body.read(piece, asked);
    read.append(piece, got);
    if (got < asked) break;  // a short read only at the end
  }
  return read;
}

class HttpSession : public ::testing::Test {
 protected:
  HttpSession() { setenv("http_proxy", server.address().c_str(), 1); }
  ~HttpSession() override {
    unsetenv("http_proxy");
    unsetenv("ftp_proxy");
  }

  static http::Request request(std::string url) { return {std::move(url), agent, accept, site}; }

  // The whole body, read as a parser reads it.
  static std::string get(http::Session& session, const std::string& url) {
    std::string body;
    session.get(request(url), [&](http::Body& arriving) { body = read_in_pieces(arriving); });
    return body;
  }
  std::string get(const std::string& url) { return get(session, url); }

  // A Failure whose description names the address and gives the reason.
  static void expect_failure(http::Session& session, const std::string& url, const std::string& reason = "") {
    try {
      get(session, url);
      ADD_FAILURE() << "no Failure for " << url;
    } catch (const Failure& failure) {
      EXPECT_TRUE(std::string(failure.what()).starts_with("无法获取 " + url + " (" + reason)) << failure.what();
    }
  }

  fake::Server server{route};
  http::Session session;
};

TEST_F(HttpSession, SendsExactlyTheseHeaderLinesInOrder) {
  struct Case {
    const char* what;
    bool via_proxy;
    std::string url;
    std::string host;
    std::string target;
  };
  const std::string local = "127.0.0.1:" + std::to_string(server.port());
  const Case cases[] = {
      {"through the proxy", true, site + "/hop/2", "www.shuku.example", site + "/hop/"},
      {"direct", false, "http://" + local + "/hop/2", local, "/hop/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.via_proxy) unsetenv("http_proxy");
    server.clear_requests();
    http::Session fresh;
    EXPECT_EQ(get(fresh, c.url), "end of chain");
    const fake::HeaderLines expected = {
        {"Host", c.host},       {"User-Agent", agent},   {"Accept-Encoding", "gzip"},
        {"Accept", accept},     {"Connection", "keep-alive"}, {"Referer", site},
    };
    // The same lines on every hop of the redirect chain.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(requests[i].method, "GET");
      EXPECT_EQ(requests[i].target, c.target + std::to_string(2 - i));
      EXPECT_EQ(requests[i].headers, expected);
    }
  }
}

TEST_F(HttpSession, ReturnsErrorPagesLikeAnyOther) {
  EXPECT_EQ(get(site + "/status/404"), "missing");
  EXPECT_EQ(get(site + "/status/500"), "broken");
}

TEST_F(HttpSession, FollowsThirtyRedirectsButNotThirtyOne) {
  EXPECT_EQ(get(site + "/hop/30"), "end of chain");
  expect_failure(session, site + "/hop/31");
}

TEST_F(HttpSession, RefusesRedirectToFtp) {
  // Were ftp allowed, curl would fetch it through this proxy and succeed.
  setenv("ftp_proxy", server.address().c_str(), 1);
  expect_failure(session, site + "/to-ftp");
  for (const auto& r : server.requests()) EXPECT_FALSE(r.target.starts_with("ftp:")) << r.target;
}

TEST_F(HttpSession, CookiesLastOnlyForOneRedirectChain) {
  EXPECT_EQ(get(site + "/cookie/start"), "sid=abc");
  EXPECT_EQ(get(site + "/cookie/next"), "");
  EXPECT_EQ(get(site + "/cookie/start"), "sid=abc");
  for (const auto& r : server.requests()) {
    if (r.path == "/cookie/start") {
      EXPECT_EQ(r.header("Cookie"), "");
    }
  }
}

TEST_F(HttpSession, DecodesContentCodings) {
  for (const char* coding : {"identity", "gzip", "deflate", "bare-deflate", "stacked"})
    EXPECT_TRUE(get(site + "/coded/" + coding) == long_body()) << coding;
  EXPECT_EQ(server.connections(), 1u);
}

TEST_F(HttpSession, ABodyThatCannotBeDecodedFailsAndTheSessionGoesOn) {
  expect_failure(session, site + "/coded/unknown", "页面的内容编码 br 无法解码");
  EXPECT_EQ(get(site + "/page"), "hello");
}

TEST_F(HttpSession, PagesOverTheSizeCapFailAndTheSessionGoesOn) {
  for (const char* path : {"/huge/announced", "/huge/body", "/huge/bomb", "/huge/stacked-bomb"}) {
    SCOPED_TRACE(path);
    expect_failure(session, site + path, "页面过大,超过 32 MB");
    EXPECT_EQ(get(site + "/page"), "hello");
  }
  EXPECT_EQ(get(site + "/huge/cap").size(), http::max_page_bytes);
}

size_t open_descriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

TEST_F(HttpSession, FailedRequestsLeaveNoDescriptorOpen) {
  EXPECT_EQ(get(site + "/page"), "hello");
  const size_t before = open_descriptors();
  for (int i = 0; i < 20; ++i) {
    for (const char* path : {"/huge/announced", "/huge/bomb", "/drop"}) expect_failure(session, site + path);
  }
  // The server closes its ends of the connections on threads of its own; the
  // session may keep one alive.
  EXPECT_TRUE(server.wait_for_open_connections(1, std::chrono::seconds(10)));
  EXPECT_LE(open_descriptors(), before);
}

TEST_F(HttpSession, ARequestPastItsOverallLimitIsFailure) {
  http::Limits limits;
  limits.overall = std::chrono::milliseconds(300);
  http::Session quick(limits);
  const auto start = std::chrono::steady_clock::now();
  expect_failure(quick, site + "/slow", "Operation timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(HttpSession, DroppedConnectionIsFailure) { expect_failure(session, site + "/drop"); }

TEST_F(HttpSession, WhatTheReaderLeavesIsReceivedAndTheConnectionServesTheNextRequest) {
  std::string start;
  session.get(request(site + "/coded/gzip"), [&](http::Body& body) { start = read_in_pieces(body, 10); });
  EXPECT_EQ(start, long_body().substr(0, 10));
  EXPECT_EQ(get(site + "/page"), "hello");
  EXPECT_EQ(server.connections(), 1u);
}

TEST_F(HttpSession, AFailedStreamIsReportedBeforeWhatItsReaderThrew) {
  struct Case {
    std::string path;
    bool reader_throws;
    std::string failure;
  } cases[] = {
      {"/huge/body", false, "无法获取 " + site + "/huge/body (页面过大,超过 32 MB)"},
      {"/huge/bomb", true, "无法获取 " + site + "/huge/bomb (页面过大,超过 32 MB)"},
      {"/drop", true, "无法获取 " + site + "/drop ("},
      {"/page", true, "the reader's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    size_t read = 0;
    try {
      session.get(request(site + c.path), [&](http::Body& body) {
        read = read_in_pieces(body).size();
        if (c.reader_throws) throw Failure("the reader's");
      });
      ADD_FAILURE() << "no Failure";
    } catch (const Failure& failure) {
      EXPECT_TRUE(std::string(failure.what()).starts_with(c.failure)) << failure.what();
    }
    EXPECT_LE(read, http::max_page_bytes);
  }
  EXPECT_EQ(get(site + "/page"), "hello");
}

TEST_F(HttpSession, KeepsConnectionAliveWithinSessionOnly) {
  get(site + "/page");
  get(site + "/status/404");
  EXPECT_EQ(server.connections(), 1u);
  http::Session other;
  get(other, site + "/page");
  EXPECT_EQ(server.connections(), 2u);
}

}  // namespace
