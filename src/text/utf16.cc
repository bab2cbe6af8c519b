/*
 * Turns UTF-16 bytes into UTF-8 in two stages: decode() joins bytes into units, and take() joins
 * surrogates into characters. Each stage keeps its unfinished half in the decoder between calls,
 * so finish() belongs after the last piece. A byte-order mark is not skipped.
 */
#include "text/utf16.h"

#include "text/utf8.h"

namespace utf16 {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<ByteOrder> byte_order_mark(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return ByteOrder::little_endian;
  if (bytes.starts_with("\xFE\xFF")) return ByteOrder::big_endian;
  return std::nullopt;
}

std::string Decoder::decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  for (char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (!half_) {
      half_ = value;
      continue;
    }
    const unsigned first = *half_;
    half_.reset();
    take(static_cast<char16_t>(order_ == ByteOrder::little_endian ? first | value << 8 : first << 8 | value), out);
  }
  return out;
}

void Decoder::take(char16_t unit, std::string& out) {
  if (high_) {
    const char16_t high = *high_;
    high_.reset();
    if (is_low(unit)) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      utf8::append(out, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00));
      return;
    }
    // The unit that broke the pair is still handled below, as it may be a high surrogate itself.
    utf8::append(out, replacement);
  }
  if (is_high(unit)) {
    high_ = unit;
  } else {
    utf8::append(out, is_low(unit) ? replacement : unit);
  }
}

std::string Decoder::finish() {
  std::string out;
  // A high surrogate and a half unit waiting together give one U+FFFD.
  if (half_ || high_) utf8::append(out, replacement);
  half_.reset();
  high_.reset();
  return out;
}

}  // namespace utf16
