#include "site/page_fetcher.h"

#include <algorithm>
#include <random>
#include <string>

#include "runtime/byte_queue.h"
#include "runtime/failure.h"
#include "site/site.h"
#include "text/charset.h"
#include "web/url.h"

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
    while (text_.size() < size && !ended_) decode_more(size - text_.size());
    return text_.take(buffer, size);
  }

 private:
  // A byte gives at least one byte of text.
  void decode_more(std::size_t wanted) {
    char bytes[16 * 1024];
    const std::size_t got = body_.read(bytes, std::min(sizeof bytes, wanted));
    if (got == 0) {
      decoder_.finish(text_.back());
      ended_ = true;
    } else {
      decoder_.decode(std::string_view(bytes, got), text_.back());
    }
  }

  http::Body& body_;
  charset::Gb18030Decoder decoder_;
  ByteQueue text_;  // decoded and not read yet
  bool ended_ = false;
};

}  // namespace

PageFetcher::PageFetcher(const http::Limits& limits) : user_agent_(draw_user_agent()), session_(limits) {}

void PageFetcher::stream(std::string_view address, const std::function<void(const html::Source&)>& read) {
  const http::Request request{url::normalize(address), user_agent_, std::string(accept), url};
  // What the parse takes lives in the page memory, given back as a whole at the end.
  const html::PageMemory::Scope page_scope(page_memory_);
  session_.get(request, [&](http::Body& body) {
    ArrivingText text(body);
    const html::Source source = [&](char* buffer, std::size_t size) { return text.read(buffer, size); };
    try {
      read(source);
    } catch (const Failure& failure) {
      // The one place a page's failure is given its address.
      throw Failure(std::string(failure.what()) + ": " + url::shown(address));
    }
  });
}

}  // namespace site
