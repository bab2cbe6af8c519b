#pragma once
// The page tree: libxml2's HTML parse of a decoded page, whole or only the
// parts a reader wants. All text in and out is UTF-8.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "html/node.h"
#include "html/source.h"

struct _xmlDoc;

namespace html {

struct FreeTree {
  void operator()(_xmlDoc* doc) const;  // nothing for a tree in the thread's page memory
};
using Tree = std::unique_ptr<_xmlDoc, FreeTree>;

// A real tag has a handful of attributes; libxml2's cost grows with the square
// of their number, so a page with a tag of more (as libxml2 reads the tag:
// each name once) is refused.
inline constexpr std::size_t max_attributes_per_tag = 100;

class Document {
 public:
  // Parses the page's text as HTML, with recovery, no network and white
  // space kept, keeping the whole tree. The text is UTF-8 whatever its first
  // bytes; a charset named in the page's markup is ignored: the text is
  // already decoded. Throws Failure for a page that would be read only in
  // part (a text run or a nesting past libxml2's limits), that has a tag of
  // too many attributes or that needs more than the thread's page memory
  // allows (page_memory.h); and what the source throws.
  static Document parse(const Source& page);
  // Parses the page as parse() does, but frees each part of the tree once it
  // is complete, except the elements `keep` accepts when they start: those
  // stay whole, with their ancestors. A page's few wanted parts then cost
  // only their own memory, however large the page.
  static Document parse_kept(const Source& page, const std::function<bool(const Node&)>& keep);

  // Reads a page without keeping its tree: each `tag` element below the
  // first `block_tag` element with the class `class_name` is handed to `take`
  // once it is complete, in document order, and every finished part of the
  // tree is freed as the parse goes on. The page is refused as parse()
  // refuses it; what `take` throws comes out after the parse. False when the
  // page has no such block.
  static bool read_in_block(const Source& page, std::string_view block_tag, std::string_view class_name,
                            std::string_view tag, const std::function<void(const Node&)>& take);

  // What stands before the root element (doctype, comments, processing
  // instructions) and the root element itself, in the page's own order.
  std::vector<Node> children() const;

  // First element in document order with this tag and the class among its class words.
  std::optional<Node> find_by_class(std::string_view tag, std::string_view class_name) const;
  // First element in document order with this tag and id.
  std::optional<Node> find_by_id(std::string_view tag, std::string_view id) const;

 private:
  explicit Document(Tree tree);

  Tree doc_;
  std::vector<Node> children_;
};

}  // namespace html
