/*
 * Finds no system proxy for any address, leaving libcurl's proxy variables to decide.
 */
#include "web/proxy.h"

namespace proxy {

const std::optional<Setting>& system_setting(std::string_view) {
  // Static, because callers keep a reference to it after the return.
  static const std::optional<Setting> none;
  return none;
}

}  // namespace proxy
