#pragma once
// A response body's content codings (gzip, deflate), undone as the body is
// read. Each layer decodes only as far as its reader asks, so that a body
// that is small on the wire never holds more than the piece asked for,
// whatever it decodes to.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace http {

// Fills the buffer with up to `size` bytes and gives their number: at least
// one unless the bytes have ended, then 0.
using Pull = std::function<std::size_t(char* buffer, std::size_t size)>;

// More codings on one body are refused, as libcurl refuses them: each layer
// holds a decoder's state.
inline constexpr std::size_t max_codings = 5;

class Decoding {
 public:
  // `codings`: the body's Content-Encoding values joined by commas, in the
  // order the server applied them ("identity" is none). Throws Failure for a
  // coding other than gzip and deflate, and for more than max_codings.
  Decoding(std::string_view codings, Pull raw);
  ~Decoding();
  Decoding(const Decoding&) = delete;
  Decoding& operator=(const Decoding&) = delete;

  // The body's bytes with every coding undone, as a Pull gives them. Throws
  // Failure for bytes that do not decode and for a layer that would give
  // more than a page may hold (max_page_bytes): each layer counts, so that
  // codings stacked on codings cannot multiply past it. A coded stream cut
  // short ends where it stops.
  std::size_t read(char* buffer, std::size_t size);

 private:
  class Layer;
  Pull raw_;
  std::vector<std::unique_ptr<Layer>> layers_;  // the last one gives the body
};

}  // namespace http
