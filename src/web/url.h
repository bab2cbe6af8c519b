#pragma once
#include <string>
#include <string_view>

namespace url {

// The URL in standard percent-encoded form: leading white space dropped,
// characters that may not stand in a URL percent-encoded from their UTF-8
// bytes, escapes of unreserved characters decoded, the fragment cut off.
std::string normalize(std::string_view text);

// An address as messages show it: past its first 300 characters it is cut
// off, with "..." in place of the rest, so that no line carries a huge one.
std::string shown(std::string_view address);

}  // namespace url
