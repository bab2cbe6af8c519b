#include "site/page_fetcher.h"

#include <algorithm>
#include <random>
#include <string>

#include "runtime/failure.h"
#include "site/site.h"
#include "text/charset.h"
#include "web/http.h"
#include "web/url.h"

namespace site {
namespace {

std::string draw_user_agent() {
  std::random_device seed;
  std::mt19937 engine(seed());
  std::uniform_int_distribution<std::size_t> pick(0, ua.size() - 1);
  return std::string(ua[pick(engine)]);
}

http::Limits request_limits;

}  // namespace

void set_request_limits(const http::Limits& limits) { request_limits = limits; }

struct Fetcher {
  const std::string user_agent = draw_user_agent();
  http::Session session{request_limits};  // keeps the thread's connection to the site alive
  html::PageMemory page_memory;
};

namespace {

// A plain pointer: the fetcher itself belongs to the console side or to a WorkerFetchers.
thread_local Fetcher* this_thread = nullptr;

Fetcher& current() {
  if (this_thread == nullptr) {
    static Fetcher console_side;
    this_thread = &console_side;
  }
  return *this_thread;
}

}  // namespace

const std::string& Usera() { return current().user_agent; }

std::string get(std::string_view address) {
  Fetcher& fetcher = current();
  const http::Request request{url::normalize(address), fetcher.user_agent, std::string(accept), url};
  return charset::gb18030_to_utf8(fetcher.session.get(request));
}

WorkerFetchers::WorkerFetchers() = default;

WorkerFetchers::~WorkerFetchers() {
  // The pool may have run its work on the console side itself.
  std::lock_guard guard(lock_);
  if (std::any_of(fetchers_.begin(), fetchers_.end(), [](const auto& f) { return f.get() == this_thread; })) {
    this_thread = nullptr;
  }
}

void WorkerFetchers::enter() {
  if (this_thread != nullptr) return;
  auto fetcher = std::make_unique<Fetcher>();
  this_thread = fetcher.get();
  std::lock_guard guard(lock_);
  fetchers_.push_back(std::move(fetcher));
}

html::Document get_page(std::string_view address) { return read_fetched(address, html::Document::parse); }

html::Document get_page_kept(std::string_view address, const std::function<bool(const html::Node&)>& keep) {
  return read_fetched(address, [&](std::string_view text) { return html::Document::parse_kept(text, keep); });
}

html::PageMemory& page_memory() { return current().page_memory; }

}  // namespace site
