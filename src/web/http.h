#pragma once
// HTTP GET over libcurl. One Session per thread: it keeps that thread's
// connections alive between requests, and nothing else (no cookies) carries
// from one request to the next.
#include <chrono>
#include <cstddef>
#include <functional>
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
// Why a page past it is refused.
inline const std::string page_too_large = "页面过大,超过 " + std::to_string(max_page_megabytes) + " MB";

// A response's body as it arrives, its content codings undone.
class Body {
 public:
  // Fills the buffer with the body's next bytes, as many as asked unless the
  // body ends first, and gives their number; 0 once it has ended. Waits for
  // them as long as the request's limits allow. Never throws: a failed
  // request's body ends where it stopped, and Session::get says why.
  virtual std::size_t read(char* buffer, std::size_t size) noexcept = 0;

 protected:
  ~Body() = default;
};

class Session {
 public:
  explicit Session(const Limits& limits = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends the request, follows redirects and has `read` read the final
  // response's body, whatever its status, as it arrives: the body is never
  // held whole, coded or decoded. What `read` leaves unread is received and
  // decoded after it, and dropped. Throws Failure naming the URL when the
  // request fails, else what `read` threw.
  void get(const Request& request, const std::function<void(Body&)>& read);

 private:
  struct Shared;
  class Transfer;
  std::unique_ptr<Shared> shared_;
};

}  // namespace http
