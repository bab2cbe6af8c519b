#pragma once
// Character properties from the Unicode 12.1 character database.
#include <optional>

namespace unicode {

// False for control, format, private-use, surrogate and unassigned characters,
// line and paragraph separators, and space separators other than U+0020.
bool is_printable(char32_t c);

// The value 0-9 of a character of category Nd, or nothing.
std::optional<int> decimal_value(char32_t c);

}  // namespace unicode
