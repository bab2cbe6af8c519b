#include "web/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/failure.h"
#include "runtime/library_text.h"
#include "web/proxy.h"
#include "web/curl_platform.h"
#include "web/url.h"

namespace http {
namespace {

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ShareCleanup {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct SlistCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using Share = std::unique_ptr<CURLSH, ShareCleanup>;
using Slist = std::unique_ptr<curl_slist, SlistCleanup>;

// curl_global_init is not thread-safe in this libcurl, so it runs exactly once,
// under the protection of a function-local static. There is no matching
// cleanup: the console side's Session is a static of its own that may outlast this one.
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

struct Sink {
  CURL* easy = nullptr;
  std::string body;
  bool sized = false;
  std::string refusal;  // why the body was given up, when it was
};

const std::string too_large = "页面过大,超过 " + std::to_string(max_page_megabytes) + " MB";

// Appends the (already decoded) body bytes; the first call reserves room for
// the announced length so that a page is not copied as it grows. libcurl's C
// frames are below: nothing may be thrown from here, so a failure is noted
// and a short count makes libcurl abort the transfer.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& sink = *static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  if (bytes > max_page_bytes - sink.body.size()) {
    sink.refusal = too_large;
    return 0;
  }
  try {
    if (!sink.sized) {
      sink.sized = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(sink.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        sink.body.reserve(std::min(static_cast<std::size_t>(length), max_page_bytes));
    }
    sink.body.append(data, bytes);
  } catch (...) {
    sink.refusal = "内存不足";
    return 0;
  }
  return bytes;
}

}  // namespace

struct Session::Shared {
  Share share;
  Limits limits;
};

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
}

Session::~Session() = default;

std::string Session::get(const Request& request) {
  // libcurl writes Host, User-Agent and Accept-Encoding itself, before the
  // list; the empty Proxy-Connection line suppresses the one it would add
  // when talking to a proxy.
  Slist headers;
  append(headers, "Accept: " + request.accept);
  append(headers, "Connection: keep-alive");
  append(headers, "Referer: " + request.referer);
  append(headers, "Proxy-Connection:");

  Sink sink{};
  char error[CURL_ERROR_SIZE] = "";

  // A fresh handle per call gives each call an empty cookie jar of its own;
  // the share keeps the connections alive between calls. It is declared last
  // so that it goes before the list and buffer it points at.
  Easy easy(curl_easy_init());
  if (!easy) throw std::runtime_error("curl_easy_init failed");
  CURL* h = easy.get();
  sink.easy = h;

  // An option libcurl refuses (an address too long for it, too little memory) fails the request.
  const auto check = [&](CURLcode set) {
    if (set != CURLE_OK) throw Failure("无法获取 " + url::shown(request.url) + " (" + curl_easy_strerror(set) + ")");
  };
  const auto set = [&](CURLoption option, auto value) { check(curl_easy_setopt(h, option, value)); };
  set(CURLOPT_SHARE, shared_->share.get());
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_USERAGENT, request.user_agent.c_str());
  set(CURLOPT_ACCEPT_ENCODING, "gzip");  // decodes deflate as well
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_COOKIEFILE, "");  // cookie engine on, starting empty
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, max_redirects);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);  // worker threads must not take signals for timeouts
  const Limits& limits = shared_->limits;
  set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, limits.min_bytes_per_second);
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_window.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.overall.count()));
  // Refuses an announced length over the cap before any of the body arrives.
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_page_bytes));
  set(CURLOPT_WRITEFUNCTION, &receive);
  set(CURLOPT_WRITEDATA, &sink);
  set(CURLOPT_ERRORBUFFER, error);
  if (const std::optional<proxy::Setting>& system = proxy::system_setting(request.url)) {
    set(CURLOPT_PROXY, system->proxy.c_str());
    if (system->no_proxy) set(CURLOPT_NOPROXY, system->no_proxy->c_str());
  }
  check(set_platform_options(h));

  const CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) {
    const std::string detail = result == CURLE_FILESIZE_EXCEEDED ? too_large
                               : !sink.refusal.empty()            ? sink.refusal
                               : error[0] != '\0'                 ? library_text::to_utf8(error)
                                                                  : curl_easy_strerror(result);
    throw Failure("无法获取 " + url::shown(request.url) + " (" + detail + ")");
  }
  return std::move(sink.body);
}

}  // namespace http
