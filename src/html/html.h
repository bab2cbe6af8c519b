#pragma once
// The page tree: libxml2's HTML parse of a decoded page, with the few
// operations the site readers need. All text in and out is UTF-8.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/arena.h"

struct _xmlNode;
struct _xmlDoc;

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
  // The start of markup(), cut off once it holds `open` and, after that, `close`.
  std::string markup_through(std::string_view open, std::string_view close) const;

  bool operator==(const Node&) const = default;  // the same node of the same tree

 private:
  _xmlNode* node_;
};

// A real tag has a handful of attributes; libxml2's cost grows with the square
// of their number, so a page with a tag of more is refused.
inline constexpr std::size_t max_attributes_per_tag = 100;

// Memory for the pages one thread parses one after another. While a Scope is
// open, libxml2 takes this thread's allocations from the arena and frees
// nothing; the Scope's end gives all of it back at once. The trees parsed in
// a Scope must be gone before it ends. Other threads, and this one outside a
// Scope, allocate from the heap as usual.
class PageMemory {
 public:
  PageMemory();

  class Scope {
   public:
    explicit Scope(PageMemory& memory);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    arena::Use use_;
  };

 private:
  arena::Arena arena_;
};

class Document {
 public:
  // Parses the text as HTML, with recovery, no network and white space kept.
  // A charset named in the page's markup is ignored: the text is already decoded.
  // Throws Failure for a page that would be read only in part (a text run or
  // a nesting past libxml2's limits) or that has a tag of too many attributes.
  static Document parse(std::string_view text);
  // Parses the text as parse() does, but frees each part of the tree once it
  // is complete, except the elements `keep` accepts when they start: those
  // stay whole, with their ancestors. A page's few wanted parts then cost
  // only their own memory, however large the page.
  static Document parse_kept(std::string_view text, const std::function<bool(const Node&)>& keep);

  // Reads a page without keeping its tree: each `tag` element below the
  // first `block_tag` element with the class `class_name` is handed to `take`
  // once it is complete, in document order, and every finished part of the
  // tree is freed as the parse goes on. The page is refused as parse()
  // refuses it; what `take` throws comes out after the parse. False when the
  // page has no such block.
  static bool read_in_block(std::string_view text, std::string_view block_tag, std::string_view class_name,
                            std::string_view tag, const std::function<void(const Node&)>& take);

  // What stands before the root element (doctype, comments, processing
  // instructions) and the root element itself, in the page's own order.
  std::vector<Node> children() const;

  // First element in document order with this tag and the class among its class words.
  std::optional<Node> find_by_class(std::string_view tag, std::string_view class_name) const;
  // First element in document order with this tag and id.
  std::optional<Node> find_by_id(std::string_view tag, std::string_view id) const;

 private:
  struct Free {
    void operator()(_xmlDoc* doc) const;
  };
  void take_tree(_xmlDoc* doc, std::string_view text);

  std::unique_ptr<_xmlDoc, Free> doc_;
  std::vector<Node> children_;
};

}  // namespace html
