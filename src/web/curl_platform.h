#pragma once
// The libcurl options only one platform needs, set on every request.
// One definition per platform: curl_platform_posix.cc, curl_platform_windows.cc.
#include <curl/curl.h>

namespace http {

// The first option libcurl refuses, or CURLE_OK.
CURLcode set_platform_options(CURL* easy);

}  // namespace http
