#pragma once
// One stretch of a page's markup, read without the page's tree.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "html/source.h"

namespace html {

// Reads the page from the source and gives the markup of its top-level node
// number `index` (as Document::children() counts them) from the first `open`
// in it through the first `close` after that, as the markup of
// Document::parse(text).children()[index] holds it. Nothing when the page has
// no such node or the node's markup no such stretch.
//
// The markup is written out as the parse goes, and each part of the tree is
// freed once it is written and libxml2 no longer looks at it, so that the
// page's memory does not grow with the page; the parse stops once the
// stretch is known. Throws Failure as Document::parse does, for what it has
// read by then.
std::optional<std::string> read_stretch(const Source& source, std::size_t index, std::string_view open,
                                        std::string_view close);

}  // namespace html
