// A response body in its content codings, undone as the program undoes them:
// piece by piece, each layer held to what a page may hold.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "require.h"
#include "runtime/failure.h"
#include "web/content_coding.h"
#include "web/http.h"

namespace {

// The first byte picks the codings; the rest is the body as sent.
constexpr const char* codings[] = {"gzip", "deflate", "gzip, deflate", "deflate, gzip", "identity, gzip"};

// Everything the body decodes to, handed over `step` bytes at a time and
// asked for in pieces of `piece` bytes; nothing when it cannot be decoded.
std::optional<std::string> decoded(const char* coding, std::string_view body, std::size_t step, std::size_t piece) {
  std::size_t at = 0;
  http::Decoding decoding(coding, [&](char* buffer, std::size_t size) {
    const std::size_t count = std::min({size, step, body.size() - at});
    std::memcpy(buffer, body.data() + at, count);
    at += count;
    return count;
  });
  std::string out;
  std::string buffer(piece, '\0');
  try {
    while (const std::size_t got = decoding.read(buffer.data(), piece)) {
      require(got <= piece, "a read gives no more than asked");
      out.append(buffer, 0, got);
    }
  } catch (const Failure&) {
    return std::nullopt;
  }
  require(out.size() <= http::max_page_bytes, "no body decodes past what a page may hold");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  const char* coding = codings[data[0] % std::size(codings)];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  require(decoded(coding, body, 1, 7) == decoded(coding, body, 4096, 65536),
          "the body decodes the same however it arrives and is read");
  return 0;
}
