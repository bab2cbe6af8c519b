#pragma once
// HTTP GET over libcurl. One Session per thread: it keeps that thread's
// connections alive between requests, and nothing else (no cookies) carries
// from one request to the next.
#include <memory>
#include <string>

namespace http {

struct Request {
  std::string url;  // already in percent-encoded form
  std::string user_agent;
  std::string accept;
  std::string referer;
};

// Limits that stop a request from hanging for ever.
inline constexpr long connect_timeout_seconds = 20;
inline constexpr long stall_timeout_seconds = 20;  // no byte received for this long
inline constexpr long max_redirects = 30;

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends the request, follows redirects and returns the decoded body bytes of
  // the final response whatever its status. Throws Failure naming the URL.
  std::string get(const Request& request);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace http
