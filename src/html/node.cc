/*
 * Answers questions about a libxml2 tree through Node, a bare pointer that owns nothing, so a Node
 * must not outlive its tree. Strings are returned as copies, while child and search results are
 * further Nodes into the same tree.
 */
#include "html/node.h"

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/tree_walk.h"

namespace html {
namespace {

// The node after n in document order, never leaving the tree below the document.
xmlNode* next_node(xmlNode* n) {
  // An attribute's children hold its value, not page content, so they are not entered.
  if (n->children && n->type != XML_ATTRIBUTE_NODE) return n->children;
  // Climbs until a node has a next sibling: in <div><p>a</p></div><hr>, "a" leads through p and
  // div to hr.
  for (; n; n = n->parent) {
    if (n->type == XML_DOCUMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE) return nullptr;
    if (n->next) return n->next;
  }
  return nullptr;
}

}  // namespace

bool Node::is_element() const { return node_->type == XML_ELEMENT_NODE; }

bool Node::is_text() const { return is_text_node(node_); }

std::string Node::name() const { return is_element() ? lower(view(node_->name)) : std::string(); }

std::vector<Node> Node::children() const {
  std::vector<Node> out;
  if (node_->type == XML_ATTRIBUTE_NODE) return out;
  for (xmlNode* c = node_->children; c; c = c->next) out.emplace_back(c);
  return out;
}

bool Node::has_class(std::string_view word) const { return holds_class(node_, word); }

std::optional<Node> Node::next_in_document() const {
  if (xmlNode* n = next_node(node_)) return Node(n);
  return std::nullopt;
}

std::vector<Node> Node::find_all(std::string_view tag) const {
  std::vector<Node> out;
  find_below(node_, [&](xmlNode* n) {
    if (n->type == XML_ELEMENT_NODE && same_name(n, tag)) out.emplace_back(n);
    // False keeps the walk going, so matches nested inside a match are collected too.
    return false;
  });
  return out;
}

std::string Node::text() const {
  if (is_text()) return std::string(view(node_->content));
  std::string out;
  // Comments, processing instructions, doctypes and attributes give an empty string.
  if (node_->type != XML_ELEMENT_NODE && node_->type != XML_DOCUMENT_NODE &&
      node_->type != XML_HTML_DOCUMENT_NODE)
    return out;
  find_below(node_, [&](xmlNode* n) {
    if (is_text_node(n)) out += view(n->content);
    return false;
  });
  return out;
}

std::optional<std::string> Node::attribute(std::string_view name) const {
  // An empty result means the attribute is absent; one written without a value was stored as ""
  // during parsing.
  if (const xmlAttr* a = find_attribute(node_, name)) return attribute_value(a);
  return std::nullopt;
}

}  // namespace html
