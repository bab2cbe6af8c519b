#include "html/doctype_place.h"

#include <libxml/tree.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "html/tree_walk.h"

namespace html {
namespace {

// How many comments and processing instructions stand before "<!DOCTYPE" at
// the head of the page; nothing when the page does not start that way.
std::optional<size_t> nodes_before_doctype(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t count = 0;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && is_space(text[i])) ++i;
    std::string_view rest = text.substr(i);
    size_t end;
    if (rest.starts_with("<!--")) {
      end = text.find("-->", i + 4);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 3;
    } else if (rest.starts_with("<?")) {
      end = text.find('>', i + 2);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 1;
    } else if (rest.size() >= 9 && lower(rest.substr(0, 9)) == "<!doctype") {
      return count;
    } else {
      return std::nullopt;
    }
    ++count;
  }
}

}  // namespace

void restore_doctype_place(xmlDoc* doc, std::string_view text) {
  xmlNode* dtd = reinterpret_cast<xmlNode*>(doc->intSubset);
  if (!dtd || dtd->parent != reinterpret_cast<xmlNode*>(doc)) return;
  std::optional<size_t> before = nodes_before_doctype(text);
  if (!before || *before == 0) return;

  // The place: after that many leading comments/PIs, counting only those that
  // libxml2 actually kept.
  xmlNode* after = nullptr;
  size_t seen = 0;
  for (xmlNode* n = doc->children; n && seen < *before; n = n->next) {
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
