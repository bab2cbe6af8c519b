/*
 * Holds a parsed tree and answers lookups on it. The constructor gathers the top-level nodes once,
 * for children() to copy out, while the two searches walk the tree anew at each call and stop at
 * the first match. With a null tree, the list is empty and both searches find nothing.
 */
#include "html/document.h"

#include <libxml/tree.h>

#include <optional>
#include <string_view>
#include <vector>

#include "html/node.h"
#include "html/parse_context.h"
#include "html/tree_walk.h"

namespace html {

Document Document::parse(const Source& page) { return Document(html::parse(page, nullptr)); }

Document::Document(Tree tree) : doc_(std::move(tree)) {
  if (!doc_) return;
  // An xmlDoc starts with the same fields as an xmlNode, so the cast is enough to reach its
  // children.
  for (xmlNode* n = reinterpret_cast<xmlNode*>(doc_.get())->children; n; n = n->next) {
    if (is_text_node(n) && all_space(view(n->content))) continue;
    children_.emplace_back(n);
  }
}

std::vector<Node> Document::children() const { return children_; }

std::optional<Node> Document::find_by_class(std::string_view tag, std::string_view class_name) const {
  if (!doc_) return std::nullopt;
  xmlNode* hit = find_below(reinterpret_cast<xmlNode*>(doc_.get()), [&](xmlNode* n) {
    return n->type == XML_ELEMENT_NODE && same_name(n, tag) && holds_class(n, class_name);
  });
  if (hit) return Node(hit);
  return std::nullopt;
}

std::optional<Node> Document::find_by_id(std::string_view tag, std::string_view id) const {
  if (!doc_) return std::nullopt;
  xmlNode* hit = find_below(reinterpret_cast<xmlNode*>(doc_.get()), [&](xmlNode* n) {
    if (n->type != XML_ELEMENT_NODE || !same_name(n, tag)) return false;
    const xmlAttr* a = find_attribute(n, "id");
    // An element without an id never matches, even when the id asked for is empty.
    return a && attribute_value(a) == id;
  });
  if (hit) return Node(hit);
  return std::nullopt;
}

}  // namespace html
