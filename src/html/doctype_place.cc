/*
 * Moves the doctype node among the document's children by relinking the sibling pointers, so
 * doc->intSubset stays set and no node is made or freed.
 */
#include "html/doctype_place.h"

#include <libxml/tree.h>

#include <cstddef>

namespace html {

void restore_doctype_place(xmlDoc* doc, std::size_t nodes_before) {
  xmlNode* dtd = reinterpret_cast<xmlNode*>(doc->intSubset);
  if (!dtd || dtd->parent != reinterpret_cast<xmlNode*>(doc) || nodes_before == 0) return;

  // The place: after that many leading comments/PIs.
  xmlNode* after = nullptr;
  std::size_t seen = 0;
  for (xmlNode* n = doc->children; n && seen < nodes_before; n = n->next) {
    // The doctype itself doesn't count: with nodes_before 2, the children doctype, A, B, root (A
    // and B comments) end with `after` at B.
    if (n == dtd) continue;
    if (n->type != XML_COMMENT_NODE && n->type != XML_PI_NODE) break;
    after = n;
    ++seen;
  }
  if (!after || after == dtd->prev) return;

  // Unlink by hand: xmlUnlinkNode would also drop doc->intSubset.
  (dtd->prev ? dtd->prev->next : doc->children) = dtd->next;
  (dtd->next ? dtd->next->prev : doc->last) = dtd->prev;

  dtd->prev = after;
  dtd->next = after->next;
  (after->next ? after->next->prev : doc->last) = dtd;
  after->next = dtd;
}

}  // namespace html
