#pragma once
// `get`: the single way the program reads the site.
#include <string>
#include <string_view>

#include "platform/html.h"

namespace site {

// This thread's User-Agent, drawn uniformly from `ua` the first time the thread asks.
const std::string& Usera();

// Fetches one page and returns it decoded from GB18030 as UTF-8 text.
// Throws Failure naming the address when the request fails.
std::string get(std::string_view address);

// Fetches one page and parses it into the page tree. Throws Failure naming
// the address when the request fails or the page cannot be read whole.
html::Document get_page(std::string_view address);

}  // namespace site
