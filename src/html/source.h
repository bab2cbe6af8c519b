#pragma once
// Where a page's text comes from, for the readers that take it a piece at a time.
#include <cstddef>
#include <functional>
#include <string_view>

namespace html {

// Each call fills the buffer with the text's next bytes, as many as asked
// unless the text ends first, and gives their number; 0 once the text has
// ended. It is called from within libxml2: what it throws comes out once the
// parse has ended.
using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

// A source that reads the text, which must outlive it.
Source text_source(std::string_view text);

}  // namespace html
