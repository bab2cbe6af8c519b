#include "web/curl_platform.h"

namespace http {

CURLcode set_platform_options(CURL*) { return CURLE_OK; }  // libcurl's defaults serve here

}  // namespace http
