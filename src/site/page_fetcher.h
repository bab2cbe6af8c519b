#pragma once
// One thread's way to the site: the User-Agent it draws when it is made, its
// connections kept alive between requests, and the memory its pages are read
// in. A fetcher is used by one thread at a time.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "html/page_memory.h"
#include "html/source.h"
#include "web/http.h"

namespace site {

class PageFetcher {
 public:
  explicit PageFetcher(const http::Limits& limits);

  // Drawn uniformly from the site's table when the fetcher is made.
  const std::string& user_agent() const { return user_agent_; }

  // Fetches the page and has `read` read its text, decoded from GB18030, as
  // it arrives: the page is never held whole. `read` parses it in this
  // fetcher's page memory, within what one page may take (page_memory.h),
  // so whatever it builds of the page's tree must be gone when it returns;
  // what it returns is what the page means. Throws Failure naming the
  // address, shortened, when the request fails or `read` throws Failure.
  template <class Read>
  auto read(std::string_view address, Read&& read) {
    std::optional<std::invoke_result_t<Read&, const html::Source&>> meaning;
    stream(address, [&](const html::Source& page) { meaning.emplace(read(page)); });
    return std::move(*meaning);
  }

 private:
  void stream(std::string_view address, const std::function<void(const html::Source&)>& read);

  std::string user_agent_;
  http::Session session_;
  html::PageMemory page_memory_;
};

}  // namespace site
