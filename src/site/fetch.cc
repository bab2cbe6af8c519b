/*
 * Fetches pages of the site whole, decodes them and, where asked, parses them. The User-Agent and
 * the session are thread-local, so threads share neither and need no lock for them.
 */
#include "site/fetch.h"

#include <random>
#include <string>

#include "failure.h"
#include "platform/charset.h"
#include "platform/http.h"
#include "platform/url.h"
#include "site/site.h"

namespace site {

const std::string& Usera() {
  // The lambda runs once in each thread, on its first call.
  thread_local const std::string chosen = [] {
    std::random_device seed;
    std::mt19937 engine(seed());
    std::uniform_int_distribution<std::size_t> pick(0, ua.size() - 1);
    return std::string(ua[pick(engine)]);
  }();
  return chosen;
}

std::string get(std::string_view address) {
  // One Session per thread keeps that thread's connection to the site alive.
  thread_local http::Session session;
  const http::Request request{url::normalize(address), Usera(), std::string(accept), url};
  return charset::gb18030_to_utf8(session.get(request));
}

html::Document get_page(std::string_view address) {
  // Outside the try, because a failed request already names the address; only parse failures get
  // it added below.
  const std::string text = get(address);
  try {
    return html::Document::parse(text);
  } catch (const Failure& failure) {
    throw Failure(std::string(failure.what()) + ": " + std::string(address));
  }
}

}  // namespace site
