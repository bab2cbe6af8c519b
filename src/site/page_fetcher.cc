#include "site/page_fetcher.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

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

// A page's text as it arrives: the body's bytes decoded a piece at a time.
class ArrivingText {
 public:
  explicit ArrivingText(http::Body& body) : body_(body) {}

  std::size_t read(char* buffer, std::size_t size) {
    while (text_.size() - taken_ < size && !ended_) decode_more(size - (text_.size() - taken_));
    const std::size_t count = std::min(size, text_.size() - taken_);
    std::memcpy(buffer, text_.data() + taken_, count);
    taken_ += count;
    if (taken_ > text_.size() / 2) {
      text_.erase(0, taken_);
      taken_ = 0;
    }
    return count;
  }

 private:
  // A byte gives at least one byte of text.
  void decode_more(std::size_t wanted) {
    char bytes[16 * 1024];
    const std::size_t got = body_.read(bytes, std::min(sizeof bytes, wanted));
    if (got == 0) {
      decoder_.finish(text_);
      ended_ = true;
    } else {
      decoder_.decode(std::string_view(bytes, got), text_);
    }
  }

  http::Body& body_;
  charset::Gb18030Decoder decoder_;
  std::string text_;  // decoded and not read yet: from taken_ on
  std::size_t taken_ = 0;
  bool ended_ = false;
};

}  // namespace

PageFetcher::PageFetcher(const http::Limits& limits) : user_agent_(draw_user_agent()), session_(limits) {}

std::string PageFetcher::get(std::string_view address) {
  const http::Request request{url::normalize(address), user_agent_, std::string(accept), url};
  return charset::gb18030_to_utf8(session_.get(request));
}

html::Document PageFetcher::get_page(std::string_view address) {
  return read(address, [](std::string_view text) { return html::Document::parse(html::text_source(text)); });
}

void PageFetcher::stream(std::string_view address, const std::function<void(const html::Source&)>& read) {
  const http::Request request{url::normalize(address), user_agent_, std::string(accept), url};
  session_.get(request, [&](http::Body& body) {
    ArrivingText text(body);
    const html::Source source = [&](char* buffer, std::size_t size) { return text.read(buffer, size); };
    try {
      read(source);
    } catch (const Failure& failure) {
      throw Failure(std::string(failure.what()) + ": " + url::shown(address));
    }
  });
}

}  // namespace site
