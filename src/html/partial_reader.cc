#include "html/document.h"

#include <libxml/tree.h>

#include <exception>
#include <functional>
#include <string_view>

#include "html/node.h"
#include "html/parse_context.h"
#include "html/tree_walk.h"

namespace html {
namespace {

// Reads a page while freeing each part of its tree once it is complete,
// except the parts held: an element being held stays whole until it is
// complete, and then either goes to `take` (read_in_block's links) or stays
// in the tree with its ancestors (parse_kept's elements).
class PartReader final : public TreeReader {
 public:
  // Holds the elements that `keep` asks for when they start.
  explicit PartReader(const std::function<bool(const Node&)>& keep) : keep_(&keep) {}
  // Holds each `tag` element in the first `block_tag` element with the class, then hands it to `take`.
  PartReader(std::string_view block_tag, std::string_view class_name, std::string_view tag,
             const std::function<void(const Node&)>& take)
      : block_tag_(block_tag), class_name_(class_name), tag_(tag), take_(&take) {}

  bool found_block() const { return found_block_; }

  // What the parse left held: an element whose start tag the page's end cut
  // short leaves the tree without an end of its own, complete as it is.
  void finish() {
    if (held_) let_go(held_);
    if (failure_) std::rethrow_exception(failure_);
  }

  void started(xmlNode* n) noexcept override {
    if (held_) return;
    if (keep_) {
      if (wanted(*keep_, n)) held_ = n;
    } else if (!found_block_ && same_name(n, block_tag_) && holds_class(n, class_name_)) {
      found_block_ = true;
      block_ = n;
    } else if (block_ && same_name(n, tag_)) {
      held_ = n;
    }
  }

  void ended(xmlNode* n) noexcept override {
    if (n == block_) block_ = nullptr;
    if (n != held_ && held_) return;
    if (n == held_) let_go(n);
    // This element and the parts finished before it: the walk back stops at
    // the first part kept, so that each part is seen once.
    if (!n->parent || n->parent->type != XML_ELEMENT_NODE) return;
    for (xmlNode* part = n->_private ? n->prev : n; part && !part->_private;) {
      xmlNode* before = part->prev;
      xmlUnlinkNode(part);
      xmlFreeNode(part);
      part = before;
    }
  }

 private:
  bool wanted(const std::function<bool(const Node&)>& keep, xmlNode* n) noexcept {
    try {
      return !failure_ && keep(Node(n));
    } catch (...) {
      failure_ = std::current_exception();
      return false;
    }
  }

  void let_go(xmlNode* n) noexcept {
    held_ = nullptr;
    if (take_) {
      hand_over(n);
    } else {
      keep_with_ancestors(n);
    }
  }

  // Marks the element and its ancestors as part of the tree handed back.
  static void keep_with_ancestors(xmlNode* n) {
    for (; n && n->type == XML_ELEMENT_NODE && !n->_private; n = n->parent) n->_private = n;
  }

  // The held element and the `tag` elements below it, in document order.
  void hand_over(xmlNode* n) noexcept {
    if (failure_) return;
    try {
      (*take_)(Node(n));
      find_below(n, [&](xmlNode* c) {
        if (c->type == XML_ELEMENT_NODE && same_name(c, tag_)) (*take_)(Node(c));
        return false;
      });
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  const std::function<bool(const Node&)>* keep_ = nullptr;
  std::string_view block_tag_, class_name_, tag_;
  const std::function<void(const Node&)>* take_ = nullptr;
  bool found_block_ = false;
  xmlNode* block_ = nullptr;  // the block while it is open
  xmlNode* held_ = nullptr;
  std::exception_ptr failure_;
};

}  // namespace

Document Document::parse_kept(const Source& page, const std::function<bool(const Node&)>& keep) {
  PartReader reader(keep);
  Document kept(html::parse(page, &reader));
  reader.finish();
  return kept;
}

bool Document::read_in_block(const Source& page, std::string_view block_tag, std::string_view class_name,
                             std::string_view tag, const std::function<void(const Node&)>& take) {
  PartReader reader(block_tag, class_name, tag, take);
  const Tree tree = html::parse(page, &reader);
  reader.finish();
  return reader.found_block();
}

}  // namespace html
