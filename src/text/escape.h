#pragma once
// Characters shown as escapes, where they may not reach the console as
// themselves: \t, \n, \r, or \x, \u or \U and the code point in hexadecimal.
#include <string>
#include <string_view>

namespace escape {

// Appends the escape of the character: \t, \n and \r for those three, \xHH
// below U+0100, \uHHHH below U+10000 and \UHHHHHHHH past that.
void append(std::string& out, char32_t c);

// The text with each character that a terminal takes as a control shown as
// its escape: the C0 controls but the tab, DEL and the C1 controls (U+0080 to
// U+009F). Every other byte stays as it is, bytes that are not UTF-8 too.
std::string controls(std::string_view text);

}  // namespace escape
