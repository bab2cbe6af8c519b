#include "site/page_fetcher.h"

#include <random>

#include "site/site.h"
#include "text/charset.h"

namespace site {
namespace {

std::string draw_user_agent() {
  std::random_device seed;
  std::mt19937 engine(seed());
  std::uniform_int_distribution<std::size_t> pick(0, user_agents.size() - 1);
  return std::string(user_agents[pick(engine)]);
}

}  // namespace

PageFetcher::PageFetcher(const http::Limits& limits) : user_agent_(draw_user_agent()), session_(limits) {}

std::string PageFetcher::get(std::string_view address) {
  const http::Request request{url::normalize(address), user_agent_, std::string(accept), url};
  return charset::gb18030_to_utf8(session_.get(request));
}

html::Document PageFetcher::get_page(std::string_view address) { return read(address, html::Document::parse); }

}  // namespace site
