#pragma once
// A small HTTP/1.1 server on 127.0.0.1, used by the tests and the sample site
// as the program's proxy: it plays the novel site and records every request
// it receives.
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fake {

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;  // as sent: absolute form through a proxy, else origin form
  std::string host;    // from the absolute-form target, else from the Host header
  std::string path;    // path and query, always beginning with "/"
  HeaderLines headers;  // in the order received, names as sent
  std::string header(std::string_view name) const;  // first match, case-insensitive; "" when absent
};

// bare_deflate: a deflate stream without zlib's wrapper, sent as "deflate" as some servers do.
enum class Coding { identity, gzip, deflate, bare_deflate };

struct Response {
  int status = 200;
  HeaderLines headers;  // Content-Length, Content-Encoding and Connection are added by the server
  std::string body;     // raw bytes, before any content coding
  Coding coding = Coding::identity;
  std::chrono::milliseconds delay{0};  // wait before answering
  bool drop = false;                   // close the connection without answering
  // Send the head and this many body bytes, then go silent (keeping the
  // connection open) until the client gives up or the server stops.
  std::size_t stall_after = std::numeric_limits<std::size_t>::max();
  // Send the body this many bytes a second, when not 0.
  std::size_t trickle_per_second = 0;
  // Announce this Content-Length whatever the body's size, when not 0.
  unsigned long long announced_length = 0;
  bool precoded = false;  // the body is already in `coding`
};

// Called on the connection's own thread: several calls may run at once.
using Handler = std::function<Response(const Request&)>;

class Server {
 public:
  // Port 0 lets the kernel pick a free one.
  explicit Server(Handler handler, int port = 0);
  ~Server();  // stops accepting, closes every connection and joins all threads
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const;
  std::string address() const;  // "http://127.0.0.1:PORT", for use as http_proxy
  std::vector<Request> requests() const;  // every request so far, in arrival order
  std::size_t connections() const;        // connections accepted so far
  void clear_requests();
  // Wait for the event itself: true once it has happened, false after `limit`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;
  // Until at most `at_most` connections are still open on the server's side.
  bool wait_for_open_connections(std::size_t at_most, std::chrono::milliseconds limit) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The body in the coding, as the server would send it.
std::string coded(const std::string& body, Coding coding);

// Handy responses.
Response redirect(int status, std::string location, HeaderLines extra = {});
Response page(std::string body);  // 200 with Content-Type text/html; charset=gbk
// A gzip-coded page that is small on the wire and decodes to `head`, then
// `filler_bytes` bytes of `fill`, then `tail`.
Response gzip_bomb(const std::string& head, std::size_t filler_bytes, char fill, const std::string& tail);

}  // namespace fake
