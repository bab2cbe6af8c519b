#pragma once
#include <string>
#include <string_view>

namespace url {

// The URL in standard percent-encoded form: leading white space dropped,
// characters that may not stand in a URL percent-encoded from their UTF-8
// bytes, escapes of unreserved characters decoded, the fragment cut off.
std::string normalize(std::string_view text);

}  // namespace url
