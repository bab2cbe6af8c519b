#pragma once
#include <libxml/tree.h>

#include <string_view>

namespace html {

// libxml2 links the doctype node as the document's first child even when
// comments or processing instructions came before it in the page. Move it
// back behind those, so every walk of the tree sees the page's own order.
void restore_doctype_place(xmlDoc* doc, std::string_view text);

}  // namespace html
