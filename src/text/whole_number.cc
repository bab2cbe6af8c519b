/*
 * Decodes the text to code points, trims white space at both ends, takes at most one sign, then
 * builds the value digit by digit. White space after the sign or between digits gives nothing.
 */
#include "text/whole_number.h"

#include <limits>

#include "text/unicode.h"
#include "text/utf8.h"

namespace whole_number {
namespace {

bool is_number_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::optional<long long> parse(std::string_view text) {
  const std::u32string chars = utf8::decode(text);
  size_t begin = 0;
  size_t end = chars.size();
  while (begin < end && is_number_space(chars[begin])) ++begin;
  while (end > begin && is_number_space(chars[end - 1])) --end;

  bool negative = false;
  if (begin < end && (chars[begin] == U'+' || chars[begin] == U'-')) negative = chars[begin++] == U'-';
  if (begin == end) return std::nullopt;

  constexpr long long limit = std::numeric_limits<long long>::max();
  long long value = 0;
  bool after_digit = false;
  for (size_t i = begin; i < end; ++i) {
    if (chars[i] == U'_') {
      // Only between two digits, and only one.
      if (!after_digit || i + 1 == end || chars[i + 1] == U'_') return std::nullopt;
      after_digit = false;
      continue;
    }
    std::optional<int> digit = unicode::decimal_value(chars[i]);
    if (!digit) return std::nullopt;
    // Tested before multiplying, so that nothing overflows: after 922337203685477580 a 7 still
    // fits exactly, while an 8 gives the limit, which further digits keep.
    value = value > (limit - *digit) / 10 ? limit : value * 10 + *digit;
    after_digit = true;
  }
  // The value is never above the limit, so negating it cannot overflow; large negative numbers
  // stop at -limit.
  return negative ? -value : value;
}

}  // namespace whole_number
