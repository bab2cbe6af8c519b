#include "text/unicode.h"

#include <algorithm>

#include "text/unicode_table.h"
#include "text/utf8.h"

namespace unicode {
namespace {

// The entry whose range could hold c: the last one starting at or before it.
template <typename Entry>
const Entry* find_range(std::span<const Entry> table, char32_t c) {
  auto after = std::upper_bound(table.begin(), table.end(), c,
                                [](char32_t value, const Entry& e) { return value < e.first; });
  if (after == table.begin()) return nullptr;
  const Entry& entry = *(after - 1);
  return c <= entry.last ? &entry : nullptr;
}

}  // namespace

bool is_printable(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return true;  // ASCII dominates the text checked
  return c <= 0x10FFFF && find_range(table::non_printable, c) == nullptr;
}

std::optional<int> decimal_value(char32_t c) {
  if (const table::DigitRun* run = find_range(table::digits, c)) {
    return run->first_value + static_cast<int>(c - run->first);
  }
  return std::nullopt;
}

std::size_t columns(char32_t c) {
  if (c < 0xA1) return 1;
  return find_range(table::wide, c) != nullptr ? 2 : 1;
}

std::size_t columns(std::string_view text) {
  std::size_t total = 0;
  for (char32_t c : utf8::decode(text)) total += columns(c);
  return total;
}

}  // namespace unicode
