#pragma once
// Conversion between the site's GB18030 and the program's UTF-8.
#include <string>
#include <string_view>

namespace charset {

// Every byte sequence that cannot be decoded becomes U+FFFD; decoding goes on after it.
std::string gb18030_to_utf8(std::string_view bytes);
// Malformed input, and the few private-use characters that have no GB18030 code here,
// become the code of U+FFFD.
std::string utf8_to_gb18030(std::string_view text);

}  // namespace charset
