#include "html/stretch.h"

#include <libxml/tree.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/markup_writer.h"
#include "html/parse_context.h"
#include "html/tree_walk.h"

namespace html {
namespace {

// Marks an element libxml2 can still add to: from its start to its end.
char open_mark;

bool is_open(const xmlNode* element) { return element->_private == &open_mark; }

bool is_top(const xmlNode* n) {
  return n->parent && (n->parent->type == XML_HTML_DOCUMENT_NODE || n->parent->type == XML_DOCUMENT_NODE);
}

void free_node(xmlNode* n) {
  xmlUnlinkNode(n);
  xmlFreeNode(n);
}

// The last child that is no comment: where libxml2, deciding whether white
// space after an element's last child is kept, ends its walk back from it.
const xmlNode* last_but_comments(const xmlNode* element) {
  const xmlNode* n = element->last;
  while (n && n->type == XML_COMMENT_NODE) n = n->prev;
  return n;
}

// One top-level element of the page: its markup written into the stretch as
// its parts become final, and each part freed once written unless libxml2
// still looks at it. A part is final once libxml2 has moved past it: an
// element's start tag at once, text once something follows it or its element
// is complete, an element's end once it is complete. libxml2 still looks at
// an open element's last child (text may grow into it) and at its last child
// that is no comment; and at the document's first child, which takes the
// elements that start after the top-level element has ended when it is an
// element itself.
class Walker {
 public:
  // Without a stretch, the walk only frees.
  Walker(xmlNode* root, std::optional<Stretch> stretch) : root_(root), stretch_(std::move(stretch)) {}

  xmlNode* root() const { return root_; }
  const Stretch* stretch() const { return stretch_ ? &*stretch_ : nullptr; }
  bool finished() const { return entered_ && frames_.empty(); }

  // Writes and frees what is final; at the end of the page, all of it is.
  void advance(bool at_end) {
    if (!entered_) {
      entered_ = true;
      enter(root_);
    }
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      xmlNode* const element = frame.element;
      xmlNode* const next = frame.written ? frame.written->next : element->children;
      if (next && next->type == XML_ELEMENT_NODE) {
        close_tag(frame);
        enter(next);
      } else if (next) {
        if (!at_end && is_text_node(next) && next == element->last && is_open(element)) return;
        close_tag(frame);
        if (writing()) MarkupPieces::leaf(out(), next);
        written(frame, next);
      } else {
        if (!at_end && (is_open(element) || takes_more_elements(element))) return;
        close_tag(frame);
        if (writing()) MarkupPieces::end_tag(out(), element);
        while (element->children) free_node(element->children);
        frames_.pop_back();
        if (!frames_.empty()) written(frames_.back(), element);
      }
      if (writing()) stretch_->look();
    }
  }

 private:
  struct Frame {
    xmlNode* element;
    xmlNode* written = nullptr;  // its last child written, which stays
    bool tag_closed = false;     // void elements end their start tag by what follows
  };

  bool writing() const { return stretch_ && !stretch_->found(); }
  std::string& out() { return stretch_->out(); }

  bool takes_more_elements(const xmlNode* element) const {
    return element == root_ && root_->doc && root_->doc->children == root_;
  }

  void enter(xmlNode* element) {
    if (writing()) pieces_.open_tag(out(), element);
    frames_.push_back({element});
  }

  void close_tag(Frame& frame) {
    if (frame.tag_closed) return;
    frame.tag_closed = true;
    if (writing()) MarkupPieces::close_open_tag(out(), frame.element);
  }

  // The child is written: free the children written before it, but for the
  // one libxml2 may still look at.
  void written(Frame& frame, xmlNode* child) {
    frame.written = child;
    const xmlNode* looked_at = is_open(frame.element) ? last_but_comments(frame.element) : nullptr;
    for (xmlNode* n = frame.element->children; n != child;) {
      xmlNode* const after = n->next;
      if (n != looked_at) free_node(n);
      n = after;
    }
  }

  xmlNode* root_;
  std::optional<Stretch> stretch_;
  MarkupPieces pieces_;
  std::vector<Frame> frames_;
  bool entered_ = false;
};

// The page's top-level nodes as the reader needs them: the first index + 1
// besides the doctype, each a candidate for the wanted node until the
// doctype's place is known, with the markup of those that are elements
// written out as the parse goes; the later ones freed as they go.
class StretchReader final : public TreeReader {
 public:
  StretchReader(std::size_t index, std::string_view open, std::string_view close)
      : index_(index), open_(open), close_(close) {}

  void started(xmlNode* element) noexcept override {
    element->_private = &open_mark;
    step([&] {
      if (is_top(element)) {
        end_later_top();
        if (tops_.size() <= index_) {
          tops_.push_back({element, std::make_unique<Walker>(element, Stretch(open_, close_))});
        } else {
          later_top_ = std::make_unique<Walker>(element, std::nullopt);
        }
      }
    });
  }

  void ended(xmlNode* element) noexcept override {
    element->_private = nullptr;
    step([] {});
  }

  void added(xmlNode* node) noexcept override {
    step([&] {
      if (!node || !is_top(node)) return;
      if (tops_.size() <= index_) {
        tops_.push_back({node, nullptr});
      } else if (node != node->doc->children) {
        free_node(node);
      }
    });
  }

  void doctype_placed(std::size_t nodes_before) noexcept override { doctype_place_ = nodes_before; }

  bool done() const noexcept override {
    if (failure_) return true;
    // Without a doctype where a doctype belongs, one later in the page would
    // still come first.
    if (!doctype_place_) return false;
    const std::optional<std::size_t> top = wanted_top(true);
    if (!top || *top >= tops_.size()) return false;
    const Walker* walker = tops_[*top].walker.get();
    return !walker || walker->stretch()->found();
  }

  std::size_t memory() const noexcept override {
    std::size_t held = 0;
    for (const Top& top : tops_) {
      if (top.walker) held += top.walker->stretch()->held();
    }
    return held;
  }

  // The stretch, once the parse is over.
  std::optional<std::string> stretch(xmlDoc* doc) {
    if (failure_) std::rethrow_exception(failure_);
    if (!done()) {
      for (const Top& top : tops_) {
        if (top.walker) top.walker->advance(true);
      }
    }
    const bool has_doctype = doc && doc->intSubset;
    const std::optional<std::size_t> top = wanted_top(has_doctype);
    xmlNode* wanted = nullptr;
    if (!top) {
      wanted = reinterpret_cast<xmlNode*>(doc->intSubset);
    } else if (*top < tops_.size()) {
      if (tops_[*top].walker) return found(*tops_[*top].walker->stretch());
      wanted = tops_[*top].node;
    }
    if (!wanted) return std::nullopt;
    Stretch stretch(open_, close_);
    if (wanted->type == XML_COMMENT_NODE) {
      stretch.out() = view(wanted->content);
    } else {
      MarkupPieces::leaf(stretch.out(), wanted);
    }
    stretch.look();
    return found(stretch);
  }

 private:
  struct Top {
    xmlNode* node;
    std::unique_ptr<Walker> walker;  // for an element
  };

  // Which of the top-level nodes besides the doctype is the wanted one;
  // nothing when the doctype is. The doctype stands after the nodes before
  // it in the page, or first when it came later.
  std::optional<std::size_t> wanted_top(bool has_doctype) const {
    if (!has_doctype) return index_;
    const std::size_t place = doctype_place_.value_or(0);
    if (index_ < place) return index_;
    if (index_ == place) return std::nullopt;
    return index_ - 1;
  }

  static std::optional<std::string> found(const Stretch& stretch) {
    if (!stretch.found()) return std::nullopt;
    return stretch.stretch();
  }

  // What a hook does, then the walks; what they throw (no memory for the
  // stretch) ends the parse and comes out after it.
  template <class Do>
  void step(Do&& what) noexcept {
    if (failure_) return;
    try {
      what();
      for (const Top& top : tops_) {
        if (top.walker && !top.walker->finished()) top.walker->advance(false);
      }
      if (later_top_) later_top_->advance(false);
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  // A top-level element starts only once the one before it has ended.
  void end_later_top() {
    if (!later_top_) return;
    later_top_->advance(false);
    if (later_top_->finished() && later_top_->root() != later_top_->root()->doc->children) free_node(later_top_->root());
    later_top_.reset();
  }

  const std::size_t index_;
  const std::string_view open_, close_;
  std::vector<Top> tops_;
  std::unique_ptr<Walker> later_top_;
  std::optional<std::size_t> doctype_place_;
  std::exception_ptr failure_;
};

}  // namespace

std::optional<std::string> read_stretch(const Source& source, std::size_t index, std::string_view open,
                                        std::string_view close) {
  StretchReader reader(index, open, close);
  const Tree tree = parse(source, &reader);
  return reader.stretch(tree.get());
}

}  // namespace html
