#pragma once
// `get`: the single way the program reads the site.
#include <string>
#include <string_view>

namespace site {

// This thread's User-Agent, drawn uniformly from `ua` the first time the thread asks.
const std::string& Usera();

// Fetches one page and returns it decoded from GB18030 as UTF-8 text.
// Throws Failure naming the address when the request fails.
std::string get(std::string_view address);

}  // namespace site
