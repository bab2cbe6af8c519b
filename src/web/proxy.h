#pragma once
// The system-wide proxy setting, for the platforms that have one beside the
// proxy variables (which libcurl reads itself, and which win over it).
#include <optional>
#include <string>
#include <string_view>

namespace proxy {

struct Setting {
  std::string proxy;     // for CURLOPT_PROXY
  // For CURLOPT_NOPROXY: the hosts reached directly. Nothing when the reader
  // set a no_proxy variable, which libcurl then reads itself.
  std::optional<std::string> no_proxy;
};

// Windows: the current user's Internet proxy setting, read once, when no
// proxy variable is set. Nothing elsewhere, or when no proxy is set.
const std::optional<Setting>& system_setting();

#ifdef _WIN32
// The setting made from the system's proxy list ("host:port", or
// "http=host:port;https=..." by scheme) and bypass list ("<local>;*.example.com").
std::optional<Setting> from_windows_lists(std::string_view proxies, std::string_view bypass);
#endif

}  // namespace proxy
