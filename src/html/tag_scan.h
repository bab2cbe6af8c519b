#pragma once
// A quick look at a page's start tags before libxml2 parses it. libxml2's
// cost for one tag grows with the square of its attributes, so a hostile page
// with a tag of a hundred thousand of them holds a worker for minutes.
#include <cstddef>
#include <string_view>

namespace html {

// The most attributes that any start tag of the page can carry, counted as
// libxml2's HTML parser reads tags or higher, never lower: script and style
// text and comments hold no tags.
std::size_t most_attributes_on_a_tag(std::string_view page);

}  // namespace html
