#pragma once
// A node of the page tree (document.h), with the few operations the site
// readers need. All text in and out is UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace html {

class Node {
 public:
  explicit Node(_xmlNode* node) : node_(node) {}

  bool is_element() const;
  bool is_text() const;  // text and CDATA (script and style text) alike
  std::string name() const;  // lower-case tag name of an element, else empty

  // Child nodes counted from 0; text nodes, white-space-only ones included, and comments count.
  std::vector<Node> children() const;
  // The node after this one in document order: the first child if any, else the
  // next sibling of this node or of its nearest ancestor that has one.
  std::optional<Node> next_in_document() const;
  // All elements with this tag name below this node, at any depth, in document order.
  std::vector<Node> find_all(std::string_view tag) const;

  // The text nodes below this one (or its own text) concatenated; comments left out.
  std::string text() const;
  // Whether the class attribute holds the word among its space-separated words.
  bool has_class(std::string_view word) const;
  // Attribute value with character references resolved.
  std::optional<std::string> attribute(std::string_view name) const;
  // The node written back out as markup; a text node or comment gives its bare text.
  std::string markup() const;

  bool operator==(const Node&) const = default;  // the same node of the same tree

 private:
  _xmlNode* node_;
};

}  // namespace html
