#pragma once
// Range tables behind unicode.h, generated into unicode_table.cc by
// scripts/gen_unicode_table.py.
#include <cstdint>
#include <span>

namespace unicode::table {

struct Range {
  char32_t first;
  char32_t last;  // inclusive
};

// Consecutive Nd code points whose values go up by one: c has first_value + (c - first).
struct DigitRun {
  char32_t first;
  char32_t last;  // inclusive
  std::uint8_t first_value;
};

// All sorted by code point and disjoint.
extern const std::span<const Range> non_printable;
extern const std::span<const DigitRun> digits;
extern const std::span<const Range> wide;  // two columns on a console

}  // namespace unicode::table
