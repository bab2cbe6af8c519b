// A lean load client for the benchmark: many keep-alive connections, one
// thread each, sending plain GETs for a list of addresses through a proxy and
// reading each answer by its Content-Length, so that the cost per request on
// the client side stays far below that of curl or downbook. What it measures
// is how fast the server answers.
//
//   bench_load PORT URL_FILE CONNECTIONS ROUNDS
//
// Prints "requests N bytes B seconds S failures F".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool send_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t count = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return false;
    sent += static_cast<size_t>(count);
  }
  return true;
}

// Reads one answer; returns its body size, or -1.
long read_answer(int fd, std::string& buffer) {
  char chunk[64 * 1024];
  size_t head_end;
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return -1;
    buffer.append(chunk, static_cast<size_t>(got));
  }
  if (buffer.compare(0, 12, "HTTP/1.1 200") != 0) return -1;
  const size_t field = buffer.find("Content-Length: ");
  if (field == std::string::npos || field > head_end) return -1;
  const size_t length = std::strtoul(buffer.c_str() + field + 16, nullptr, 10);
  const size_t total = head_end + 4 + length;
  while (buffer.size() < total) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return -1;
    buffer.append(chunk, static_cast<size_t>(got));
  }
  buffer.erase(0, total);
  return static_cast<long>(length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_load PORT URL_FILE CONNECTIONS ROUNDS\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int connections = std::atoi(argv[3]);
  const int rounds = std::atoi(argv[4]);
  std::vector<std::string> requests;
  std::ifstream list(argv[2]);
  for (std::string url; std::getline(list, url);) {
    if (url.empty()) continue;
    const size_t host_start = url.find("://") + 3;
    const std::string host = url.substr(host_start, url.find('/', host_start) - host_start);
    requests.push_back("GET " + url + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n\r\n");
  }
  const size_t total = requests.size() * static_cast<size_t>(rounds);

  std::atomic<size_t> next{0}, bytes{0}, failures{0}, done{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&] {
      int fd = connect_to(port);
      std::string buffer;
      go.wait(false);
      for (size_t i = next.fetch_add(1); i < total; i = next.fetch_add(1)) {
        long size = -1;
        if (fd >= 0 && send_all(fd, requests[i % requests.size()])) size = read_answer(fd, buffer);
        if (size < 0) {
          failures.fetch_add(1);
          if (fd >= 0) ::close(fd);
          fd = connect_to(port);
          buffer.clear();
          continue;
        }
        bytes.fetch_add(static_cast<size_t>(size));
        done.fetch_add(1);
      }
      if (fd >= 0) ::close(fd);
    });
  }
  // Every connection is open before the clock starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  go.store(true);
  go.notify_all();
  for (std::thread& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("requests %zu bytes %zu seconds %.6f failures %zu\n", done.load(), bytes.load(), seconds, failures.load());
  return failures.load() == 0 ? 0 : 1;
}
