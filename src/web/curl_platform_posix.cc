#include "web/curl_platform.h"

namespace http {

void set_platform_options(CURL*) {}  // libcurl's defaults serve here

}  // namespace http
