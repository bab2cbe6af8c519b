// libcurl's header first: it brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "web/proxy.h"
#include "runtime/wide.h"

namespace proxy {
namespace {

// The longest wait for the automatic configuration's answer for one site. A
// script on an office server comes in well under a second, and detection on a
// network that has none gives up in a few; past this the manual setting serves.
constexpr std::chrono::milliseconds lookup_limit = std::chrono::seconds(10);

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

bool is_direct(std::string_view entry) {
  constexpr std::string_view direct = "direct";
  return std::equal(entry.begin(), entry.end(), direct.begin(), direct.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Read as libcurl reads it: from Windows' own environment, where a name has
// no case (http_proxy is HTTP_PROXY too) and an empty value counts as none.
bool variable_set(const wchar_t* name) {
  wchar_t start[2];
  return GetEnvironmentVariableW(name, start, 2) > 0;
}

// ASCII letters only: a host may hold UTF-8, which the C locale's tolower would change.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

// winhttp.dll is no KnownDLL: linked as an import, it would be looked for
// beside the exe first. Loaded here, it comes from the system folder only. It
// stays loaded: a look-up given up on may still be running in it.
HMODULE winhttp() {
  static const HMODULE module = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module;
}

template <typename Function>
Function winhttp_function(const char* name) {
  if (winhttp() == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(winhttp(), name)));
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

// The current user's setting, read once.
struct SystemConfig {
  std::optional<Setting> manual;
  bool detect = false;  // automatic detection of a configuration script
  std::wstring script;  // the configuration script's address, when one is set
  bool automatic() const { return detect || !script.empty(); }
};

SystemConfig read_system_config() {
  SystemConfig config;
  const auto read = winhttp_function<decltype(&WinHttpGetIEProxyConfigForCurrentUser)>(
      "WinHttpGetIEProxyConfigForCurrentUser");
  IeConfig ie;
  if (read == nullptr || !read(&ie)) return config;
  if (ie.lpszProxy != nullptr) {
    config.manual = from_windows_lists(wide::to_utf8(ie.lpszProxy),
                                       ie.lpszProxyBypass ? wide::to_utf8(ie.lpszProxyBypass) : std::string());
    if (config.manual && variable_set(L"no_proxy")) config.manual->no_proxy.reset();
  }
  config.detect = ie.fAutoDetect;
  if (ie.lpszAutoConfigUrl != nullptr) config.script = ie.lpszAutoConfigUrl;
  return config;
}

// One look-up of the automatic configuration, shared by the thread that runs
// it and the one that waits for it: whichever lets go of it last frees it.
struct Lookup {
  std::wstring address;
  std::wstring script;
  bool detect = false;
  bool answered = false;
  WINHTTP_PROXY_INFO answer{};
  ~Lookup() {
    for (LPWSTR text : {answer.lpszProxy, answer.lpszProxyBypass}) {
      if (text != nullptr) GlobalFree(text);
    }
  }
};

struct WinHttpHandle {
  HINTERNET handle;
  decltype(&WinHttpCloseHandle) close;
  ~WinHttpHandle() {
    if (handle != nullptr) close(handle);
  }
};

// The look-up's own thread: WinHTTP's calls, nothing that throws.
DWORD WINAPI look_up(void* parameter) noexcept {
  const std::unique_ptr<std::shared_ptr<Lookup>> held(static_cast<std::shared_ptr<Lookup>*>(parameter));
  Lookup& lookup = **held;
  const auto open = winhttp_function<decltype(&WinHttpOpen)>("WinHttpOpen");
  const auto set_timeouts = winhttp_function<decltype(&WinHttpSetTimeouts)>("WinHttpSetTimeouts");
  const auto get_proxy = winhttp_function<decltype(&WinHttpGetProxyForUrl)>("WinHttpGetProxyForUrl");
  const auto close = winhttp_function<decltype(&WinHttpCloseHandle)>("WinHttpCloseHandle");
  if (open == nullptr || set_timeouts == nullptr || get_proxy == nullptr || close == nullptr) return 0;
  const WinHttpHandle session{
      open(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0), close};
  if (session.handle == nullptr) return 0;
  // Windows bounds the script's download by these as well.
  const int limit = static_cast<int>(lookup_limit.count());
  set_timeouts(session.handle, limit, limit, limit, limit);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (lookup.detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!lookup.script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = lookup.script.c_str();
  }
  lookup.answered = get_proxy(session.handle, lookup.address.c_str(), &options, &lookup.answer);
  if (!lookup.answered && GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE) {
    // A script's server that asks who is there gets the signed-in user's credentials.
    options.fAutoLogonIfChallenged = TRUE;
    lookup.answered = get_proxy(session.handle, lookup.address.c_str(), &options, &lookup.answer);
  }
  return 0;
}

struct HandleClose {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

// The automatic configuration's proxy list for the address, empty for a
// direct connection; nothing when it gave no answer within lookup_limit.
// WinHTTP's own wait has no bound (detection, a script's server that does
// not answer), so the look-up runs on a thread of its own; one given up on
// runs to its end with its share of the look-up, and its answer is dropped.
std::optional<std::wstring> ask_automatic(const SystemConfig& config, const std::string& address) {
  auto lookup = std::make_shared<Lookup>();
  lookup->address = wide::from_utf8(address);
  lookup->script = config.script;
  lookup->detect = config.detect;
  auto handed = std::make_unique<std::shared_ptr<Lookup>>(lookup);
  const std::unique_ptr<void, HandleClose> thread(CreateThread(nullptr, 0, look_up, handed.get(), 0, nullptr));
  if (!thread) return std::nullopt;
  (void)handed.release();  // the thread's own now
  if (WaitForSingleObject(thread.get(), static_cast<DWORD>(lookup_limit.count())) != WAIT_OBJECT_0 ||
      !lookup->answered) {
    return std::nullopt;
  }
  const WINHTTP_PROXY_INFO& answer = lookup->answer;
  if (answer.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || answer.lpszProxy == nullptr) return std::wstring();
  return std::wstring(answer.lpszProxy);
}

std::optional<Setting> automatic_setting(const SystemConfig& config, const std::string& site) {
  const std::optional<std::wstring> answer = ask_automatic(config, site);
  return answer ? from_script_answer(wide::to_utf8(*answer)) : config.manual;
}

// The sites whose answers are kept. A run asks about the site alone, but a
// book page whose links lack their leading "/" makes a host, and so a site,
// of every chapter: past this many, the manual setting serves without a look-up.
constexpr size_t most_sites = 16;

struct SiteAnswer {
  std::once_flag asked;
  std::optional<Setting> setting;
};

// The automatic configuration's answer for the site, asked once and kept.
// The lock is not held through a look-up, so that one site's wait holds up
// no request to a site already answered.
const std::optional<Setting>& kept_answer(const SystemConfig& config, const std::string& site) {
  static std::mutex lock;
  static std::map<std::string, SiteAnswer> by_site;
  SiteAnswer* answer = nullptr;
  {
    const std::lock_guard guard(lock);
    auto found = by_site.find(site);
    if (found == by_site.end()) {
      if (by_site.size() == most_sites) return config.manual;
      found = by_site.try_emplace(site).first;
    }
    answer = &found->second;  // an entry is never removed: the pointer stays good
  }
  std::call_once(answer->asked, [&] { answer->setting = automatic_setting(config, site); });
  return answer->setting;  // never changed once asked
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

std::optional<Setting> from_script_answer(std::string_view proxies) {
  // The list is in the script's order of preference: what follows a DIRECT
  // would only be tried after a direct connection.
  std::string before_direct;
  for (std::string_view entry : split(proxies)) {
    if (is_direct(entry)) break;
    before_direct.append(entry).append(";");
  }
  std::optional<Setting> setting = from_windows_lists(before_direct, "");
  // The answer is for this site alone; a no_proxy variable still counts, as libcurl reads it.
  if (setting) setting->no_proxy.reset();
  return setting;
}

std::optional<std::string> site_address(std::string_view url) {
  const std::unique_ptr<CURLU, UrlCleanup> parts(curl_url());
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto part = [&](CURLUPart which, unsigned int flags) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(parts.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
    const std::unique_ptr<char, CurlFree> held(text);
    return std::string(text);
  };
  const std::optional<std::string> scheme = part(CURLUPART_SCHEME, 0);
  const std::optional<std::string> host = part(CURLUPART_HOST, 0);
  if (!scheme || !host) return std::nullopt;
  std::string site = ascii_lower(*scheme) + "://" + ascii_lower(*host);
  if (const std::optional<std::string> port = part(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) site += ":" + *port;
  return site + "/";
}

bool proxy_variable_set(std::string_view scheme) {
  return variable_set(wide::from_utf8(std::string(scheme) + "_proxy").c_str()) || variable_set(L"all_proxy");
}

const std::optional<Setting>& system_setting(std::string_view url) {
  static const std::optional<Setting> none;
  // An address libcurl cannot read fails as it is, without a proxy.
  const std::optional<std::string> site = site_address(url);
  if (!site || proxy_variable_set(site->substr(0, site->find(':')))) return none;
  static const SystemConfig config = read_system_config();
  return config.automatic() ? kept_answer(config, *site) : config.manual;
}

}  // namespace proxy
