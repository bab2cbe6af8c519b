#pragma once
// `get`: the single way the program reads the site.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/failure.h"
#include "html/html.h"
#include "web/http.h"
#include "web/url.h"

namespace site {

// The limits every request keeps to; the program's own unless set before the first fetch.
void set_request_limits(const http::Limits& limits);

// This thread's User-Agent, drawn uniformly from `ua` the first time the thread asks.
const std::string& Usera();

// Fetches one page and returns it decoded from GB18030 as UTF-8 text.
// Throws Failure naming the address when the request fails.
std::string get(std::string_view address);

// Fetches one page and hands its text to `read`. A Failure of the read is
// given the address.
template <class Read>
auto read_fetched(std::string_view address, Read read) -> decltype(read(std::string_view())) {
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
// The same with only the elements `keep` accepts kept of the tree (html::Document::parse_kept).
html::Document get_page_kept(std::string_view address, const std::function<bool(const html::Node&)>& keep);

// The memory for this thread's chapter page trees.
html::PageMemory& page_memory();

// A thread's User-Agent and its connections to the site.
struct Fetcher;

// The fetchers of the workers of one download. A worker calls enter() before
// it fetches, and from then on fetches with a fetcher of its own; all of them
// end with this object, after the workers. (Objects with destructors in
// thread_local storage crash at thread exit on Windows.) A thread that never
// enters fetches as the console side.
class WorkerFetchers {
 public:
  WorkerFetchers();
  ~WorkerFetchers();
  WorkerFetchers(const WorkerFetchers&) = delete;
  WorkerFetchers& operator=(const WorkerFetchers&) = delete;

  void enter();

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<Fetcher>> fetchers_;
};

}  // namespace site
