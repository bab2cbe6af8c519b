// Any page, parsed into the page tree and walked with every operation the site readers use.
#include <vector>

#include "require.h"
#include "runtime/failure.h"
#include "html/document.h"
#include "html/node.h"

namespace {

// Parses the input as a page and visits its nodes with an explicit stack, checking each in
// check_node, then tries the lookups by tag, class and id. The lookups check what is found;
// finding nothing passes.
constexpr std::string_view kTags[] = {"div", "a", "tr", "td", "table", "h1", "p", "script", "br"};
constexpr std::string_view kAttributes[] = {"id", "class", "href"};

void check_node(const html::Node& node) {
  const std::string markup = node.markup();
  require(utf8::is_valid(markup), "markup is valid UTF-8");
  require(utf8::is_valid(node.text()), "text is valid UTF-8");
  for (std::string_view name : kAttributes) {
    if (std::optional<std::string> value = node.attribute(name)) require(utf8::is_valid(*value), "attribute is valid UTF-8");
  }
  if (node.is_element()) {
    require(markup.starts_with("<" + node.name()), "an element's markup starts with its tag");
    std::string children_text;
    // Nodes that are neither element nor text, such as comments, must add nothing to the parent's
    // text.
    for (const html::Node& child : node.children()) children_text += child.is_element() || child.is_text() ? child.text() : "";
    require(node.text() == children_text, "an element's text is its children's text");
  }
  // The result is dropped: the call is made so that a crash inside it shows on any node.
  node.next_in_document();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::optional<html::Document> parsed;
  try {
    parsed = html::Document::parse(html::text_source(as_valid_text(data, size)));
  } catch (const Failure&) {
    return 0;  // a page refused is an answer
  }
  const html::Document& page = *parsed;
  std::vector<html::Node> pending = page.children();
  for (const html::Node& top : pending) {
    for (std::string_view tag : kTags) {
      for (const html::Node& found : top.find_all(tag)) require(found.name() == tag, "find_all finds only its tag");
    }
  }
  // Children wait in `pending` instead of on the call stack, so deep nesting in a page cannot
  // exhaust it here. The node is copied out first, as pop_back destroys the element.
  while (!pending.empty()) {
    const html::Node node = pending.back();
    pending.pop_back();
    check_node(node);
    for (const html::Node& child : node.children()) pending.push_back(child);
  }
  for (std::string_view tag : kTags) {
    if (std::optional<html::Node> hit = page.find_by_class(tag, "grid")) require(hit->name() == tag, "find_by_class finds its tag");
    if (std::optional<html::Node> hit = page.find_by_id(tag, "info")) {
      require(hit->name() == tag && hit->attribute("id") == "info", "find_by_id finds its tag and id");
    }
  }
  return 0;
}
