#pragma once
#include <libxml/tree.h>

#include <cstddef>

namespace html {

// libxml2 links the doctype node as the document's first child even when
// comments or processing instructions came before it in the page. Move it
// back behind the first `nodes_before` of them, so every walk of the tree
// sees the page's own order.
void restore_doctype_place(xmlDoc* doc, std::size_t nodes_before);

}  // namespace html
