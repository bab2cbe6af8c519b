#pragma once
// Character properties from the Unicode 12.1 character database.
#include <cstddef>
#include <optional>
#include <string_view>

namespace unicode {

// False for control, format, private-use, surrogate and unassigned characters,
// line and paragraph separators, and space separators other than U+0020.
bool is_printable(char32_t c);

// The value 0-9 of a character of category Nd, or nothing.
std::optional<int> decimal_value(char32_t c);

// The columns a console gives the character: two for East Asian wide and
// fullwidth characters and for ambiguous ones, which East Asian consoles show
// wide, one for every other.
std::size_t columns(char32_t c);
// The columns of UTF-8 text on one console line.
std::size_t columns(std::string_view text);

}  // namespace unicode
