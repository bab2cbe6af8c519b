#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "web/proxy.h"
#include "runtime/wide.h"

namespace proxy {
namespace {

std::vector<std::string_view> split(std::string_view list) {
  std::vector<std::string_view> items;
  while (!list.empty()) {
    const size_t end = std::min(list.find_first_of("; \t\r\n"), list.size());
    if (end > 0) items.push_back(list.substr(0, end));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return items;
}

// libcurl matches a host, its subdomains ("example.com" or ".example.com"),
// an address range ("10.0.0.0/8") or everything ("*"); patterns with other
// wildcards, and "<local>" (every name without a dot), have no form there.
std::optional<std::string> no_proxy_entry(std::string_view pattern) {
  if (pattern == "*") return "*";
  if (pattern.starts_with("*.")) pattern.remove_prefix(1);
  if (pattern.ends_with(".*")) {
    pattern.remove_suffix(2);
    const size_t octets = 1 + static_cast<size_t>(std::count(pattern.begin(), pattern.end(), '.'));
    if (pattern.empty() || octets > 3 || pattern.find_first_not_of("0123456789.") != std::string_view::npos) {
      return std::nullopt;
    }
    std::string range(pattern);
    for (size_t i = octets; i < 4; ++i) range += ".0";
    return range + "/" + std::to_string(8 * octets);
  }
  if (pattern.find_first_of("*<>") != std::string_view::npos) return std::nullopt;
  return std::string(pattern);
}

bool variable_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return true;
  }
  return false;
}

struct IeConfig : WINHTTP_CURRENT_USER_IE_PROXY_CONFIG {
  IeConfig() : WINHTTP_CURRENT_USER_IE_PROXY_CONFIG{} {}
  ~IeConfig() {
    for (LPWSTR text : {lpszAutoConfigUrl, lpszProxy, lpszProxyBypass}) {
      if (text != nullptr) GlobalFree(text);
    }
  }
  IeConfig(const IeConfig&) = delete;
  IeConfig& operator=(const IeConfig&) = delete;
};

// winhttp.dll is no KnownDLL: linked as an import, it would be looked for
// beside the exe first. Loaded here, it comes from the system folder only.
bool read_ie_config(IeConfig& config) {
  using Read = BOOL(WINAPI*)(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG*);
  HMODULE winhttp = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (winhttp == nullptr) return false;
  auto read = reinterpret_cast<Read>(
      reinterpret_cast<void*>(GetProcAddress(winhttp, "WinHttpGetIEProxyConfigForCurrentUser")));
  return read != nullptr && read(&config);  // the library stays loaded: the setting is read once
}

std::optional<Setting> read_system_setting() {
  if (variable_set({"http_proxy", "https_proxy", "all_proxy"})) return std::nullopt;
  IeConfig config;
  if (!read_ie_config(config) || config.lpszProxy == nullptr) return std::nullopt;
  std::optional<Setting> setting = from_windows_lists(
      wide::to_utf8(config.lpszProxy), config.lpszProxyBypass ? wide::to_utf8(config.lpszProxyBypass) : std::string());
  if (setting && variable_set({"no_proxy", "NO_PROXY"})) setting->no_proxy.reset();
  return setting;
}

}  // namespace

std::optional<Setting> from_windows_lists(std::string_view proxies, std::string_view bypass) {
  // The site is reached over http: its proxy, or the one for every scheme.
  std::optional<std::string_view> chosen;
  for (std::string_view entry : split(proxies)) {
    if (entry.starts_with("http=")) {
      chosen = entry.substr(5);
      break;
    }
    if (entry.find('=') == std::string_view::npos && !chosen) chosen = entry;
  }
  if (!chosen || chosen->empty()) return std::nullopt;
  Setting setting{chosen->find("://") == std::string_view::npos ? "http://" + std::string(*chosen)
                                                                 : std::string(*chosen),
                  ""};
  for (std::string_view pattern : split(bypass)) {
    if (std::optional<std::string> entry = no_proxy_entry(pattern)) {
      *setting.no_proxy += (setting.no_proxy->empty() ? "" : ",") + *entry;
    }
  }
  return setting;
}

const std::optional<Setting>& system_setting() {
  static const std::optional<Setting> found = read_system_setting();
  return found;
}

}  // namespace proxy
