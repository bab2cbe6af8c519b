#include "fake_site/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

namespace fake {
namespace {

// Owns one socket descriptor.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Socket() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool icontains(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
    if (iequals(text.substr(i, word.size()), word)) return true;
  return false;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// A deflate stream fed piece by piece. gzip is deflate in a gzip wrapper
// (window bits + 16); HTTP's "deflate" is the zlib-wrapped stream.
class Deflater {
 public:
  Deflater(Coding coding, int level) {
    const int window_bits = coding == Coding::gzip ? 15 + 16 : coding == Coding::bare_deflate ? -15 : 15;
    if (deflateInit2(&stream_, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2 failed");
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void add(std::string_view piece, bool last = false) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream_.avail_in = static_cast<uInt>(piece.size());
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    int result;
    do {
      char chunk[64 * 1024];
      stream_.next_out = reinterpret_cast<Bytef*>(chunk);
      stream_.avail_out = sizeof chunk;
      result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
      out_.append(chunk, sizeof chunk - stream_.avail_out);
    } while (stream_.avail_out == 0 || (last && result != Z_STREAM_END));
  }
  std::string take() { return std::move(out_); }

 private:
  z_stream stream_{};
  std::string out_;
};


struct Parsed {
  Request request;
  bool keep_alive = true;
  std::size_t body_length = 0;
};

// Parses the request line and header lines (the head without its blank line).
std::optional<Parsed> parse_head(std::string_view head) {
  Parsed parsed;
  Request& request = parsed.request;
  std::string_view version;
  bool first = true;
  while (!head.empty()) {
    const std::size_t end = head.find("\r\n");
    const std::string_view line = head.substr(0, end);
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
    if (first) {
      first = false;
      const std::size_t a = line.find(' ');
      const std::size_t b = line.find(' ', a == std::string_view::npos ? a : a + 1);
      if (a == std::string_view::npos || b == std::string_view::npos) return std::nullopt;
      request.method = line.substr(0, a);
      request.target = line.substr(a + 1, b - a - 1);
      version = line.substr(b + 1);
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  if (first || request.target.empty()) return std::nullopt;

  // A proxy is sent the absolute form "http://host/path?query".
  const std::string_view target = request.target;
  const std::size_t scheme_end = target.find("://");
  if (target.front() != '/' && scheme_end != std::string_view::npos) {
    const std::string_view rest = target.substr(scheme_end + 3);
    const std::size_t path_start = rest.find_first_of("/?");
    request.host = rest.substr(0, path_start);
    const std::string_view path = path_start == std::string_view::npos ? "" : rest.substr(path_start);
    request.path = path.empty() || path.front() != '/' ? "/" + std::string(path) : std::string(path);
  } else {
    request.host = request.header("Host");
    request.path = request.target;
  }

  const std::string connection = request.header("Connection");
  parsed.keep_alive = version == "HTTP/1.0" ? icontains(connection, "keep-alive") : !icontains(connection, "close");
  const std::string length = request.header("Content-Length");
  if (!length.empty()) {
    const auto [ptr, error] = std::from_chars(length.data(), length.data() + length.size(), parsed.body_length);
    if (error != std::errc() || ptr != length.data() + length.size()) return std::nullopt;
  }
  return parsed;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads more bytes onto the buffer; false when the peer closed or the socket was shut down.
bool receive_more(int fd, std::string& buffer) {
  char chunk[16 * 1024];
  for (;;) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got > 0) {
      buffer.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return value;
  return "";
}

struct Server::Impl {
  struct Connection {
    int fd = -1;  // -1 once the connection's thread has let it go
    std::thread thread;
    bool done = false;
  };

  Handler handler;
  Socket listener;
  int port = 0;
  std::thread acceptor;

  mutable std::mutex mutex;
  std::condition_variable stopped;  // wakes delayed answers when the server stops
  mutable std::condition_variable changed;  // a request arrived or a connection closed
  bool stopping = false;
  std::vector<Request> requests;
  std::size_t accepted = 0;
  std::list<Connection> connections;  // a list, so that each thread's entry stays put

  void accept_loop();
  void run(Socket socket, Connection& self);
  void serve(int fd);
  Response answer(const Request& request);
};

void Server::Impl::accept_loop() {
  for (;;) {
    Socket socket(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (socket.get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listener was shut down
    }
    const int one = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    std::list<Connection> finished;
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      ++accepted;
      for (auto it = connections.begin(); it != connections.end();) {
        const auto next = std::next(it);
        if (it->done) finished.splice(finished.end(), connections, it);
        it = next;
      }
      Connection& connection = connections.emplace_back();
      connection.fd = socket.get();
      connection.thread = std::thread(&Impl::run, this, std::move(socket), std::ref(connection));
    }
    for (auto& connection : finished) connection.thread.join();
  }
}

void Server::Impl::run(Socket socket, Connection& self) {
  serve(socket.get());
  {
    // Unregister before closing so the destructor never shuts down a reused descriptor.
    std::lock_guard lock(mutex);
    self.fd = -1;
  }
  socket.reset();
  {
    std::lock_guard lock(mutex);
    self.done = true;
  }
  changed.notify_all();
}

Response Server::Impl::answer(const Request& request) {
  try {
    return handler(request);
  } catch (const std::exception& error) {
    Response response;
    response.status = 500;
    response.body = error.what();
    return response;
  }
}

void Server::Impl::serve(int fd) {
  std::string buffer;
  for (;;) {
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos)
      if (!receive_more(fd, buffer)) return;
    std::optional<Parsed> parsed = parse_head(std::string_view(buffer).substr(0, head_end));
    buffer.erase(0, head_end + 4);
    if (!parsed) {
      send_all(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    while (buffer.size() < parsed->body_length)
      if (!receive_more(fd, buffer)) return;
    buffer.erase(0, parsed->body_length);

    {
      std::lock_guard lock(mutex);
      requests.push_back(parsed->request);
    }
    changed.notify_all();
    const Response response = answer(parsed->request);
    if (response.delay.count() > 0) {
      std::unique_lock lock(mutex);
      if (stopped.wait_for(lock, response.delay, [&] { return stopping; })) return;
    }
    if (response.drop) return;

    const std::string body = response.precoded ? response.body : coded(response.body, response.coding);
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason(response.status)) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    const unsigned long long length = response.announced_length ? response.announced_length : body.size();
    out += "Content-Length: " + std::to_string(length) + "\r\n";
    if (response.coding == Coding::gzip) out += "Content-Encoding: gzip\r\n";
    if (response.coding == Coding::deflate || response.coding == Coding::bare_deflate)
      out += "Content-Encoding: deflate\r\n";
    out += parsed->keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    const bool head_only = parsed->request.method == "HEAD";
    const bool stall = !head_only && response.stall_after < body.size();
    const bool trickle = !head_only && response.trickle_per_second > 0;
    if (!head_only && !trickle) out.append(body, 0, stall ? response.stall_after : body.size());
    // One send per answer: no partial writes for Nagle and delayed ACKs to hold back.
    if (!send_all(fd, out)) return;
    if (trickle) {
      for (std::string_view rest = body; !rest.empty(); rest.remove_prefix(std::min(rest.size(), response.trickle_per_second))) {
        if (!send_all(fd, rest.substr(0, response.trickle_per_second))) return;
        std::unique_lock lock(mutex);
        if (stopped.wait_for(lock, std::chrono::seconds(1), [&] { return stopping; })) return;
      }
    }
    if (stall) {
      // Silent from here on; the read ends when the client gives up or the server stops.
      std::string ignored;
      while (receive_more(fd, ignored)) ignored.clear();
      return;
    }
    if (!parsed->keep_alive) return;
  }
}

Server::Server(Handler handler, int port) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) fail("socket");
  // A given port can be taken again at once after the last server on it stopped.
  const int one = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fail("bind");
  if (::listen(listener.get(), SOMAXCONN) != 0) fail("listen");
  socklen_t length = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname");
  impl_->port = ntohs(address.sin_port);
  impl_->listener = std::move(listener);
  impl_->acceptor = std::thread(&Impl::accept_loop, impl_.get());
}

Server::~Server() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stopped.notify_all();
  // Shutting the listener down wakes the blocked accept.
  ::shutdown(impl_->listener.get(), SHUT_RDWR);
  impl_->acceptor.join();
  std::list<Impl::Connection> open;
  {
    std::lock_guard lock(impl_->mutex);
    // Wakes every connection thread from its recv or send.
    for (const auto& connection : impl_->connections)
      if (connection.fd >= 0) ::shutdown(connection.fd, SHUT_RDWR);
    open.splice(open.end(), impl_->connections);
  }
  for (auto& connection : open) connection.thread.join();
}

int Server::port() const { return impl_->port; }

std::string Server::address() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<Request> Server::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t Server::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

bool Server::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, [&] { return impl_->requests.size() >= count; });
}

bool Server::wait_for_open_connections(std::size_t at_most, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, [&] {
    return static_cast<std::size_t>(std::count_if(impl_->connections.begin(), impl_->connections.end(),
                                                  [](const auto& c) { return !c.done; })) <= at_most;
  });
}

void Server::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

Response redirect(int status, std::string location, HeaderLines extra) {
  Response response;
  response.status = status;
  response.headers.emplace_back("Location", std::move(location));
  for (auto& line : extra) response.headers.push_back(std::move(line));
  return response;
}

std::string coded(const std::string& body, Coding coding) {
  if (coding == Coding::identity) return body;
  Deflater deflater(coding, Z_BEST_SPEED);
  deflater.add(body, true);
  return deflater.take();
}

Response gzip_bomb(const std::string& head, std::size_t filler_bytes, char fill, const std::string& tail) {
  Deflater deflater(Coding::gzip, Z_BEST_COMPRESSION);
  deflater.add(head);
  const std::string block(1 << 20, fill);
  for (std::size_t left = filler_bytes; left > 0; left -= std::min(left, block.size()))
    deflater.add(std::string_view(block).substr(0, std::min(left, block.size())));
  deflater.add(tail, true);
  Response response = page(deflater.take());
  response.coding = Coding::gzip;
  response.precoded = true;
  return response;
}

Response page(std::string body) {
  Response response;
  response.headers.emplace_back("Content-Type", "text/html; charset=gbk");
  response.body = std::move(body);
  return response;
}

}  // namespace fake
