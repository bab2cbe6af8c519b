#pragma once
// HTTP GET over libcurl. One Session per thread: it keeps that thread's
// connections alive between requests, and nothing else (no cookies) carries
// from one request to the next.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace http {

struct Request {
  std::string url;  // already in percent-encoded form
  std::string user_agent;
  std::string accept;
  std::string referer;
};

// Limits that make every request end. A body slower than the rate floor over
// the whole stall window is given up, and so is a request past its overall
// time: a site cannot hold a worker by sending a byte now and then. The
// program uses these values; tests shorten them.
struct Limits {
  std::chrono::seconds connect_timeout{20};
  std::chrono::seconds stall_window{20};
  long min_bytes_per_second = 1000;
  std::chrono::milliseconds overall{std::chrono::minutes(5)};
};
inline constexpr long max_redirects = 30;

// The largest page accepted, counted after decompression. A real chapter
// page is well under 1 MB; a larger one is a failed request.
inline constexpr std::size_t max_page_megabytes = 32;
inline constexpr std::size_t max_page_bytes = max_page_megabytes << 20;

class Session {
 public:
  explicit Session(const Limits& limits = {});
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
