#include "html/stretch.h"

#include <libxml/tree.h>

#include <algorithm>
#include <array>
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

// Past this much text the content is left to libxml2: a chapter's is a few
// dozen KB, and a larger one is read as any other element is, within the
// page's memory.
constexpr std::size_t longest_plain_content = 512 * 1024;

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

// What the text after an element's start tag holds, as far as it goes.
enum class Content { plain, other, unknown };

// Bytes of text that libxml2 keeps as they are: printable ASCII but for the
// markup characters, tab, line feed and carriage return. Others are looked
// at one by one.
constexpr auto is_kept_ascii = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x7F; ++c) table[c] = c != '<' && c != '&' && c != '>';
  for (const char c : std::string_view("\t\n\r")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// The length of the character of more than one byte at `at` that libxml2
// keeps as it is, or 0: well-formed UTF-8 before `end`, no C1 control, no
// U+FFFE or U+FFFF.
std::size_t kept_character(const unsigned char* at, const unsigned char* end) {
  const auto tail = [&](std::ptrdiff_t i) { return i < end - at && (at[i] & 0xC0) == 0x80; };
  const unsigned lead = at[0];
  if (lead >= 0xE0 && lead <= 0xEF) {  // most of a chapter's text
    if (!tail(1) || !tail(2)) return 0;
    if ((lead == 0xE0 && at[1] < 0xA0) || (lead == 0xED && at[1] >= 0xA0)) return 0;
    return lead == 0xEF && at[1] == 0xBF && at[2] >= 0xBE ? 0 : 3;
  }
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) && (lead != 0xC2 || at[1] >= 0xA0) ? 2 : 0;
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!tail(1) || !tail(2) || !tail(3)) return 0;
    return (lead == 0xF0 && at[1] < 0x90) || (lead == 0xF4 && at[1] >= 0x90) ? 0 : 4;
  }
  return 0;
}

// The end of the run of characters libxml2 keeps as they are that starts the text.
const char* kept_run_end(const char* from, const char* end) {
  const auto* at = reinterpret_cast<const unsigned char*>(from);
  const auto* const stop = reinterpret_cast<const unsigned char*>(end);
  while (at < stop) {
    const unsigned lead = *at;
    if (lead < 0x80) {
      if (!is_kept_ascii[lead]) break;
      ++at;
    } else if (((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE) && stop - at >= 3 && (at[1] & 0xC0) == 0x80 &&
               (at[2] & 0xC0) == 0x80) {
      at += 3;  // most of Chinese text, whose second byte may be any
    } else if (const std::size_t length = kept_character(at, stop); length != 0) {
      at += length;
    } else {
      break;
    }
  }
  return reinterpret_cast<const char*>(at);
}

// Reads an element's content from the page's text after its start tag,
// when it is plain: characters libxml2 keeps as they are, "&nbsp;" and line
// breaks ("<br>", "<br/>", "<br />"), up to `end_tag` as the page spells it.
// Writes its markup as the tree of it gives it: the text as it is, "&nbsp;"
// as U+00A0, each line break as "<br/>". A chapter's text block is plain.
Content plain_content(std::string_view text, std::string_view end_tag, std::string& markup) {
  static constexpr std::string_view line_breaks[] = {"<br />", "<br/>", "<br>"};
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const char* const run_end = kept_run_end(at, end);
    markup.append(at, run_end);
    at = run_end;
    if (at == end) break;
    const std::string_view rest(at, end - at);
    if (rest.starts_with(end_tag)) return Content::plain;
    if (rest.starts_with("&nbsp;")) {
      markup += "\u00A0";
      at += 6;
    } else if (const auto* line_break = std::find_if(std::begin(line_breaks), std::end(line_breaks),
                                                      [&](std::string_view b) { return rest.starts_with(b); });
               line_break != std::end(line_breaks)) {
      markup += "<br/>";
      at += line_break->size();
    } else {
      // Something else, or the start of one of these or of a character cut
      // short by the end of the text.
      return rest.size() < 8 ? Content::unknown : Content::other;
    }
  }
  return Content::unknown;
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

  // Whether the element is the one the walk has just entered, with nothing
  // of it written but the start of its start tag, into a stretch not found yet.
  bool just_entered(const xmlNode* element) const {
    return writing() && !frames_.empty() && frames_.back().element == element && !frames_.back().tag_closed &&
           !element->children;
  }

  // The element's start tag as the walk writes it.
  std::string start_tag(const xmlNode* element) {
    std::string tag;
    pieces_.open_tag(tag, element);
    MarkupPieces::close_open_tag(tag, element);
    return tag;
  }

  // The element just entered, with its content given as its markup: its start
  // tag closed, the content and its end tag written.
  void write_content(std::string_view markup) {
    Frame& frame = frames_.back();
    close_tag(frame);
    out() += markup;
    MarkupPieces::end_tag(out(), frame.element);
    stretch_->look();
  }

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
    step([&] { read_plain_content(element); });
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

  // An element whose start and end tags as written are the stretch's start
  // and end, with plain content (a chapter's text block), is written from the
  // page's text as its tree would be, and libxml2 is spared building that
  // tree character by character: the stretch is then found, and the parse
  // ends as soon as the reader is done. Nothing in plain content can end the
  // stretch before the element's end.
  void read_plain_content(xmlNode* element) {
    std::string end_tag;
    MarkupPieces::end_tag(end_tag, element);
    if (end_tag != close_) return;
    for (const Top& top : tops_) {
      if (!top.walker || !top.walker->just_entered(element) || top.walker->start_tag(element) != open_) continue;
      std::string markup;
      for (std::size_t size = 16 * 1024; size <= longest_plain_content; size *= 2) {
        const std::optional<std::string_view> ahead = text_ahead(size);
        // The parser stands at the end of the start tag, or the element ended with it.
        if (!ahead || !ahead->starts_with('>')) return;
        markup.clear();
        markup.reserve(ahead->size());  // about as long as the text: grown once, not piece by piece
        const Content content = plain_content(ahead->substr(1), close_, markup);
        if (content == Content::plain) return top.walker->write_content(markup);
        if (content == Content::other || ahead->size() < size) return;
      }
      return;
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
