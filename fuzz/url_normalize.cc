// Addresses taken from page links.
#include "require.h"
#include "web/url.h"

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

// The bytes go in raw, not made valid UTF-8 first, so broken sequences are tried as well.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string normal = url::normalize(as_text(data, size));
  require(url::normalize(normal) == normal, "normalizing twice changes nothing");
  for (std::size_t i = 0; i < normal.size(); ++i) {
    // Unsigned, because a byte from 0x80 up could be negative as a plain char.
    const auto c = static_cast<unsigned char>(normal[i]);
    require(c > 0x20 && c < 0x7F, "only visible ASCII in a normalized URL");
    require(c != '#', "no fragment in a normalized URL");
    // The length is tested first, so a "%4" at the end fails without reading past it.
    if (c == '%') require(i + 2 < normal.size() && is_hex(normal[i + 1]) && is_hex(normal[i + 2]), "every % starts an escape");
  }
  return 0;
}
