#include "web/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/byte_queue.h"
#include "runtime/failure.h"
#include "runtime/library_text.h"
#include "web/content_coding.h"
#include "web/curl_platform.h"
#include "web/proxy.h"
#include "web/url.h"

namespace http {
namespace {

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ShareCleanup {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct SlistCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using Multi = std::unique_ptr<CURLM, MultiCleanup>;
using Share = std::unique_ptr<CURLSH, ShareCleanup>;
using Slist = std::unique_ptr<curl_slist, SlistCleanup>;

// curl_global_init is not thread-safe in this libcurl, so it runs exactly
// once, under the protection of a function-local static. There is no
// matching cleanup: the sessions of other threads may still be in use when
// the program ends.
void init_curl_once() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) throw std::runtime_error(std::string("curl_global_init: ") + curl_easy_strerror(result));
}

void append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) throw std::bad_alloc();
  (void)list.release();  // curl_slist_append returns the same head, now longer
  list.reset(grown);
}

// How long one wait for the network lasts at most; libcurl's own timers
// (the request's limits) end it sooner when they are due.
constexpr int longest_wait_ms = 1000;

// The body is held, as it came over the wire, only this far ahead of its
// reader: the transfer pauses past it. libcurl hands over what one read of
// the socket brings whole, so that read is kept small too. The content
// codings are undone only as the reader asks (content_coding.h).
constexpr std::size_t read_ahead = 64 * 1024;
constexpr long socket_read = 4096;

// Far more than the few codings a response may name; a longer list is refused.
constexpr std::size_t longest_codings = 1024;

std::string_view header_value(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return {};
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = line[i] >= 'A' && line[i] <= 'Z' ? static_cast<char>(line[i] - 'A' + 'a') : line[i];
    if (c != name[i]) return {};
  }
  std::string_view value = line.substr(name.size() + 1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
  return value;
}

}  // namespace

struct Session::Shared {
  Share share;
  Multi multi;
  Limits limits;
};

// One request on the session's handles: its options, its body as it arrives
// and how it ended. The transfer runs only while something waits for it.
class Session::Transfer final : public Body {
 public:
  Transfer(Shared& shared, const Request& request);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  std::size_t read(char* buffer, std::size_t size) noexcept override;
  // Receives and decodes the rest of the body; throws Failure when the request failed.
  void finish();

 private:
  static std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) noexcept;
  static std::size_t take_header(char* data, std::size_t size, std::size_t count, void* user) noexcept;
  // The body as it came, at least one byte unless it has ended.
  std::size_t read_coded(char* buffer, std::size_t size);
  void run() noexcept;
  void refuse(std::string why) noexcept;

  CURLM* multi_;
  std::string url_;
  Slist headers_;
  char error_[CURL_ERROR_SIZE] = "";
  std::string codings_;  // the final response's Content-Encoding values
  ByteQueue coded_;      // what has arrived and is not decoded yet
  std::unique_ptr<Decoding> decoding_;
  std::size_t received_ = 0;   // bytes over the wire
  std::size_t delivered_ = 0;  // decoded bytes read
  bool dropping_ = false;      // the body is read to its end: what still arrives is counted only
  bool paused_ = false;        // read_ahead is waiting for the reader
  std::string refusal_;        // why the body was given up, when it was
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  CURLMcode multi_result_ = CURLM_OK;
  // Declared last, so that it goes before the list and buffer it points at.
  Easy easy_;
};

Session::Transfer::Transfer(Shared& shared, const Request& request)
    : multi_(shared.multi.get()), url_(request.url) {
  // libcurl writes Host, User-Agent and Accept-Encoding itself, before the
  // list; the empty Proxy-Connection line suppresses the one it would add
  // when talking to a proxy.
  append(headers_, "Accept: " + request.accept);
  append(headers_, "Connection: keep-alive");
  append(headers_, "Referer: " + request.referer);
  append(headers_, "Proxy-Connection:");

  // A fresh handle per request gives each one an empty cookie jar of its
  // own; the share keeps the connections alive between requests.
  easy_.reset(curl_easy_init());
  if (!easy_) throw std::runtime_error("curl_easy_init failed");
  CURL* h = easy_.get();

  // An option libcurl refuses (an address too long for it, too little memory) fails the request.
  const auto check = [&](CURLcode set) {
    if (set != CURLE_OK) throw Failure("无法获取 " + url::shown(request.url) + " (" + curl_easy_strerror(set) + ")");
  };
  const auto set = [&](CURLoption option, auto value) { check(curl_easy_setopt(h, option, value)); };
  set(CURLOPT_SHARE, shared.share.get());
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_USERAGENT, request.user_agent.c_str());
  // libcurl sends the header; the body's codings are undone here, as it is read.
  set(CURLOPT_ACCEPT_ENCODING, "gzip");
  set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  set(CURLOPT_HTTPHEADER, headers_.get());
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_COOKIEFILE, "");  // cookie engine on, starting empty
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, max_redirects);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);  // worker threads must not take signals for timeouts
  const Limits& limits = shared.limits;
  set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, limits.min_bytes_per_second);
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_window.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.overall.count()));
  // Refuses an announced length over the cap before any of the body arrives.
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_page_bytes));
  set(CURLOPT_BUFFERSIZE, socket_read);
  set(CURLOPT_WRITEFUNCTION, &receive);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_HEADERFUNCTION, &take_header);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_ERRORBUFFER, error_);
  if (const std::optional<proxy::Setting>& system = proxy::system_setting(request.url)) {
    set(CURLOPT_PROXY, system->proxy.c_str());
    if (system->no_proxy) set(CURLOPT_NOPROXY, system->no_proxy->c_str());
  }
  check(set_platform_options(h));
  if (const CURLMcode added = curl_multi_add_handle(multi_, h); added != CURLM_OK)
    throw Failure("无法获取 " + url::shown(request.url) + " (" + curl_multi_strerror(added) + ")");
}

Session::Transfer::~Transfer() { curl_multi_remove_handle(multi_, easy_.get()); }

void Session::Transfer::refuse(std::string why) noexcept {
  if (refusal_.empty()) refusal_ = std::move(why);
}

// Takes the body's bytes as they came over the wire. libcurl's C frames are
// below: nothing may be thrown from here, so a failure is noted and a short
// count makes libcurl abort the transfer.
std::size_t Session::Transfer::receive(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (!transfer.dropping_ && transfer.coded_.size() >= read_ahead) {
    transfer.paused_ = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the bytes and hands them over again
  }
  if (bytes > max_page_bytes - transfer.received_) {
    transfer.refuse(page_too_large);
    return 0;
  }
  transfer.received_ += bytes;
  if (transfer.dropping_) return bytes;
  try {
    transfer.coded_.append(std::string_view(data, bytes));
  } catch (...) {
    transfer.refuse("内存不足");
    return 0;
  }
  return bytes;
}

// Keeps the Content-Encoding of the response whose body comes: each
// response of a redirect chain, and a proxy's answer, starts anew with its
// status line.
std::size_t Session::Transfer::take_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer.codings_.clear();
  } else if (const std::string_view value = header_value(line, "content-encoding"); !value.empty()) {
    if (transfer.codings_.size() + value.size() >= longest_codings) {
      transfer.refuse("页面的内容编码过长,不予解码");
      return 0;
    }
    transfer.codings_.append(",").append(value);
  }
  return line.size();
}

// Lets libcurl do what it can now, and waits for the network when that
// brought no body bytes.
void Session::Transfer::run() noexcept {
  const std::size_t before = received_;
  if (paused_ && (dropping_ || coded_.size() < read_ahead)) {
    paused_ = false;
    curl_easy_pause(easy_.get(), CURLPAUSE_CONT);  // may hand over the bytes held at once
  }
  int running = 0;
  multi_result_ = curl_multi_perform(multi_, &running);
  if (multi_result_ != CURLM_OK) {
    done_ = true;
    return;
  }
  if (running == 0) {
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) result_ = message->data.result;
    }
    done_ = true;
    return;
  }
  if (received_ == before) curl_multi_poll(multi_, nullptr, 0, longest_wait_ms, nullptr);
}

std::size_t Session::Transfer::read_coded(char* buffer, std::size_t size) {
  while (coded_.size() == 0 && !done_ && refusal_.empty()) run();
  return coded_.take(buffer, size);
}

std::size_t Session::Transfer::read(char* buffer, std::size_t size) noexcept {
  try {
    if (!decoding_) {
      // The headers are all in once the body's first byte is, or the transfer is over.
      while (coded_.size() == 0 && !done_ && refusal_.empty()) run();
      if (!refusal_.empty()) return 0;
      decoding_ = std::make_unique<Decoding>(codings_, [this](char* to, std::size_t room) { return read_coded(to, room); });
    }
    std::size_t filled = 0;
    while (filled < size && refusal_.empty()) {
      const std::size_t got = decoding_->read(buffer + filled, size - filled);
      if (got == 0) break;
      filled += got;
    }
    if (filled > max_page_bytes - delivered_) throw Failure(page_too_large);
    delivered_ += filled;
    return refusal_.empty() ? filled : 0;
  } catch (const Failure& failure) {
    refuse(failure.what());
  } catch (...) {
    refuse("内存不足");
  }
  return 0;
}

void Session::Transfer::finish() {
  // The rest is decoded too, so that a page is counted and checked whole.
  char rest[16 * 1024];
  while (refusal_.empty() && read(rest, sizeof rest) > 0) {
  }
  dropping_ = true;
  coded_.clear();
  while (!done_ && refusal_.empty()) run();
  if (multi_result_ != CURLM_OK) throw Failure("无法获取 " + url::shown(url_) + " (" + curl_multi_strerror(multi_result_) + ")");
  if (!refusal_.empty() || result_ != CURLE_OK) {
    const std::string detail = result_ == CURLE_FILESIZE_EXCEEDED ? page_too_large
                               : !refusal_.empty()                ? refusal_
                               : error_[0] != '\0'               ? library_text::to_utf8(error_)
                                                                  : curl_easy_strerror(result_);
    throw Failure("无法获取 " + url::shown(url_) + " (" + detail + ")");
  }
}

Session::Session(const Limits& limits) : shared_(std::make_unique<Shared>()) {
  shared_->limits = limits;
  init_curl_once();
  shared_->share.reset(curl_share_init());
  if (!shared_->share) throw std::runtime_error("curl_share_init failed");
  // Only connections and DNS are shared, never cookies: a cookie must not
  // outlive the redirect chain that set it. The Session belongs to one
  // thread, so no lock callbacks are needed.
  curl_share_setopt(shared_->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(shared_->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  shared_->multi.reset(curl_multi_init());
  if (!shared_->multi) throw std::runtime_error("curl_multi_init failed");
}

Session::~Session() = default;

void Session::get(const Request& request, const std::function<void(Body&)>& read) {
  Transfer transfer(*shared_, request);
  std::exception_ptr failed_read;
  try {
    read(transfer);
  } catch (...) {
    failed_read = std::current_exception();
  }
  transfer.finish();
  if (failed_read) std::rethrow_exception(failed_read);
}

}  // namespace http
