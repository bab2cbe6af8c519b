#pragma once
// UTF-16 bytes, as Windows' "Unicode" text files hold them, turned into UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace utf16 {

enum class ByteOrder { little_endian, big_endian };

// The byte order that a UTF-16 byte-order mark at the start of `bytes` gives:
// FF FE little-endian, FE FF big-endian; nothing without one.
std::optional<ByteOrder> byte_order_mark(std::string_view bytes);

// Decodes UTF-16 that arrives in pieces of any size: half a unit, or a high
// surrogate, at the end of one piece waits for the next. A surrogate without
// its pair becomes U+FFFD.
class Decoder {
 public:
  explicit Decoder(ByteOrder order) : order_(order) {}

  // The UTF-8 of the next piece, as far as it is whole.
  std::string decode(std::string_view bytes);
  // At the end of the input: U+FFFD when something is still waiting.
  std::string finish();

 private:
  void take(char16_t unit, std::string& out);

  ByteOrder order_;
  std::optional<unsigned char> half_;     // the first byte of a unit
  std::optional<char16_t> high_;          // a high surrogate waiting for its low one
};

}  // namespace utf16
