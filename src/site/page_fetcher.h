#pragma once
// One thread's way to the site: the User-Agent it draws when it is made, its
// connections kept alive between requests, and the memory its chapter pages
// are read in. A fetcher is used by one thread at a time.
#include <functional>
#include <string>
#include <string_view>

#include "html/document.h"
#include "html/page_memory.h"
#include "html/source.h"
#include "runtime/failure.h"
#include "web/http.h"
#include "web/url.h"

namespace site {

class PageFetcher {
 public:
  explicit PageFetcher(const http::Limits& limits);

  // Drawn uniformly from the site's table when the fetcher is made.
  const std::string& user_agent() const { return user_agent_; }

  // Fetches one page and returns it decoded from GB18030 as UTF-8 text.
  // Throws Failure naming the address when the request fails.
  std::string get(std::string_view address);

  // Fetches one page and hands its text to `read`. A Failure of the read is
  // given the address.
  template <class Read>
  auto read(std::string_view address, Read read) -> decltype(read(std::string_view())) {
    const std::string text = get(address);
    try {
      return read(std::string_view(text));
    } catch (const Failure& failure) {
      throw Failure(std::string(failure.what()) + ": " + url::shown(address));
    }
  }

  // Fetches one page and parses it into the page tree. Throws Failure naming
  // the address when the request fails or the page cannot be read whole.
  html::Document get_page(std::string_view address);

  // Fetches one page and has `read` read its text, decoded from GB18030, as
  // it arrives: the page is never held whole. Throws Failure naming the
  // address when the request fails, else for a Failure of the read.
  void stream(std::string_view address, const std::function<void(const html::Source&)>& read);

  // The memory for the chapter pages and results pages this fetcher's thread reads.
  html::PageMemory& page_memory() { return page_memory_; }

 private:
  std::string user_agent_;
  http::Session session_;
  html::PageMemory page_memory_;
};

}  // namespace site
