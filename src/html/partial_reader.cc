#include "html/document.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>

#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "html/node.h"
#include "html/parse_context.h"
#include "html/tree_walk.h"

namespace html {
namespace {

// Reads a page while freeing each part of its tree once it is complete,
// except the parts held: an element being held stays whole until it is
// complete, and then either goes to `take` (read_in_block's links) or stays
// in the tree with its ancestors (parse_kept's elements). Reached from
// libxml2's handlers through the context.
class PartReader {
 public:
  // Holds the elements that `keep` asks for when they start.
  explicit PartReader(const std::function<bool(const Node&)>& keep) : keep_(&keep) {}
  // Holds each `tag` element in the first `block_tag` element with the class, then hands it to `take`.
  PartReader(std::string_view block_tag, std::string_view class_name, std::string_view tag,
             const std::function<void(const Node&)>& take)
      : block_tag_(block_tag), class_name_(class_name), tag_(tag), take_(&take) {}

  bool found_block() const { return found_block_; }
  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  void started(xmlNode* n) {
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

  void ended(xmlNode* n) {
    if (n == block_) block_ = nullptr;
    if (n != held_ && held_) return;
    if (n == held_) {
      held_ = nullptr;
      if (take_) {
        hand_over(n);
      } else {
        keep_with_ancestors(n);
      }
    }
    xmlNode* parent = n->parent;
    if (!parent || parent->type != XML_ELEMENT_NODE) return;
    for (xmlNode* child = parent->children; child;) {
      xmlNode* next = child->next;
      if (!child->_private) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
      }
      child = next;
    }
  }

 private:
  bool wanted(const std::function<bool(const Node&)>& keep, xmlNode* n) {
    try {
      return !failure_ && keep(Node(n));
    } catch (...) {
      failure_ = std::current_exception();
      return false;
    }
  }

  // Marks the element and its ancestors as part of the tree handed back.
  static void keep_with_ancestors(xmlNode* n) {
    for (; n && n->type == XML_ELEMENT_NODE && !n->_private; n = n->parent) n->_private = n;
  }

  // The held element and the `tag` elements below it, in document order.
  void hand_over(xmlNode* n) {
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

PartReader& reader_of(void* ctx) { return *static_cast<PartReader*>(static_cast<htmlParserCtxt*>(ctx)->_private); }

void start_part(void* ctx, const xmlChar* name, const xmlChar** atts) noexcept {
  auto* ctxt = static_cast<htmlParserCtxt*>(ctx);
  xmlNode* parent = ctxt->node;
  start_element(ctx, name, atts);
  // When the builder could not add the element (its depth limit), the parse stops.
  if (ctxt->node && ctxt->node != parent && !ctxt->disableSAX) reader_of(ctx).started(ctxt->node);
}

void end_part(void* ctx, const xmlChar* name) noexcept {
  auto* ctxt = static_cast<htmlParserCtxt*>(ctx);
  xmlNode* closing = ctxt->node;
  xmlSAX2EndElement(ctx, name);
  if (closing && closing != ctxt->node && closing->type == XML_ELEMENT_NODE) reader_of(ctx).ended(closing);
}

// Parses the text with a PartReader in the handlers.
xmlDoc* read_parts(htmlParserCtxt* ctxt, std::string_view text, PartReader& reader) {
  ctxt->_private = &reader;
  ctxt->sax->startElement = start_part;
  ctxt->sax->endElement = end_part;
  return read(ctxt, text);
}

}  // namespace

Document Document::parse_kept(std::string_view text, const std::function<bool(const Node&)>& keep) {
  Document d;
  if (Context ctxt = new_context(text)) {
    PartReader reader(keep);
    d.take_tree(read_parts(ctxt.get(), text, reader), text);
    reader.rethrow();
  }
  return d;
}

bool Document::read_in_block(std::string_view text, std::string_view block_tag, std::string_view class_name,
                             std::string_view tag, const std::function<void(const Node&)>& take) {
  Context ctxt = new_context(text);
  if (!ctxt) return false;
  PartReader reader(block_tag, class_name, tag, take);
  const std::unique_ptr<_xmlDoc, Free> doc(read_parts(ctxt.get(), text, reader));
  reader.rethrow();
  return reader.found_block();
}

}  // namespace html
