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

enum class Coding { identity, gzip, deflate };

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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Handy responses.
Response redirect(int status, std::string location, HeaderLines extra = {});
Response page(std::string body);  // 200 with Content-Type text/html; charset=gbk

}  // namespace fake
