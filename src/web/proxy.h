#pragma once
// The system-wide proxy setting, for the platforms that have one beside the
// proxy variables (which libcurl reads itself; those it reads for an
// address's scheme win over the setting).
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

// Windows, when no proxy variable that libcurl reads for the address's
// scheme is set: the proxy for a request to `url` from the current user's
// Internet proxy setting. Its automatic configuration (detection, or a
// script's address) is asked once for each site (scheme, host and port) and
// its answer kept, for up to 16 sites; the manual setting serves past them,
// when there is no automatic configuration, or when it gives no answer in
// time. Nothing elsewhere, or for a direct connection.
const std::optional<Setting>& system_setting(std::string_view url);

#ifdef _WIN32
// The setting made from the system's proxy list ("host:port", or
// "http=host:port;https=..." by scheme) and bypass list ("<local>;*.example.com").
std::optional<Setting> from_windows_lists(std::string_view proxies, std::string_view bypass);
// The setting made from the proxy list that the automatic configuration
// gives for one address ("host:port;host2:port", up to a "DIRECT"); nothing
// for a direct connection.
std::optional<Setting> from_script_answer(std::string_view proxies);
// The address the automatic configuration is asked about for a request, and
// whose answer serves every address of the site: the site's own, its scheme,
// host and port as libcurl reads the address, in lower case, the port left
// out where it is the scheme's own ("http://host:8080/"). Nothing for an
// address libcurl cannot read.
std::optional<std::string> site_address(std::string_view url);
// Whether a proxy variable that libcurl reads for an address of the scheme
// is set (not empty): the scheme's own ("http_proxy", "https_proxy") or
// "all_proxy", in any case, as Windows' variable names have none.
bool proxy_variable_set(std::string_view scheme);
#endif

}  // namespace proxy
