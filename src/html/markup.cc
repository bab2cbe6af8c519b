#include "html/node.h"

#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "html/markup_writer.h"
#include "html/tree_walk.h"
#include "text/utf8.h"

namespace html {
namespace {

// Attributes whose value HTML defines as a set of words, by element ("" = any).
bool is_word_list(std::string_view element, std::string_view attr) {
  struct Entry {
    std::string_view element, attr;
  };
  static constexpr Entry kLists[] = {
      {"", "class"},          {"", "accesskey"},  {"", "dropzone"},   {"a", "rel"},
      {"a", "rev"},           {"link", "rel"},    {"link", "rev"},    {"area", "rel"},
      {"td", "headers"},      {"th", "headers"},  {"form", "accept-charset"},
      {"object", "archive"},  {"icon", "sizes"},  {"iframe", "sandbox"},
      {"output", "for"},
  };
  return std::any_of(std::begin(kLists), std::end(kLists), [&](const Entry& e) {
    return e.attr == attr && (e.element.empty() || e.element == element);
  });
}

bool is_void(const xmlNode* element) {
  // By length, each list its names one space apart: this is asked of every
  // element written, and only the names of its length are compared.
  static constexpr std::string_view kVoidByLength[] = {
      "", "", "br hr", "col img wbr", "area base link meta", "embed frame image input param track",
      "keygen nextid source spacer", "bgsound command isindex", "basefont menuitem",
  };
  const std::string_view name = view(element->name);
  if (name.size() >= std::size(kVoidByLength)) return false;
  char lowered[std::size(kVoidByLength)];
  std::transform(name.begin(), name.end(), lowered, [](char c) { return lower(c); });
  const std::string_view wanted(lowered, name.size());
  const std::string_view names = kVoidByLength[name.size()];
  for (std::size_t at = 0; at < names.size(); at += name.size() + 1) {
    if (names.substr(at, name.size()) == wanted) return true;
  }
  return false;
}

// The element's name, in lower case: whole when it is already, as libxml2 gives it.
void append_name(std::string& out, const xmlNode* element) {
  const std::string_view name = view(element->name);
  if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    out += name;
    return;
  }
  for (char c : name) out += lower(c);
}

// Whether the byte is one that markup writes as a reference: "&", "<", ">" and '"'.
constexpr auto is_markup_special = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("&<>\"")) table[c] = true;
  return table;
}();

// Appends s with "&", "<" and ">" written as references; with quote_too also '"'.
// The runs between those characters go in whole.
void append_escaped(std::string& out, std::string_view s, bool quote_too = false) {
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!is_markup_special[static_cast<unsigned char>(s[i])]) continue;
    std::string_view reference;
    switch (s[i]) {
      case '&': reference = "&amp;"; break;
      case '<': reference = "&lt;"; break;
      case '>': reference = "&gt;"; break;
      default:
        if (!quote_too) continue;
        reference = "&quot;";
    }
    out.append(s, run, i - run);
    out += reference;
    run = i + 1;
  }
  out.append(s, run);
}

void doctype(std::string& out, const xmlDtd* dtd) {
  out += "<!DOCTYPE ";
  out += view(dtd->name);
  if (dtd->ExternalID) {
    out += " PUBLIC \"";
    out += view(dtd->ExternalID);
    out += '"';
  }
  if (dtd->SystemID) {
    out += " \"";
    // libxml2 (2.9) keeps as many bytes of the system literal as it has
    // characters, which can end inside a character: that one shows as U+FFFD.
    out += utf8::encode(utf8::decode(view(dtd->SystemID)));
    out += '"';
  }
  out += '>';
}

// Whether the words are already as a word list is written: one space between
// each two, none around them.
bool single_spaced(std::string_view words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!is_space(words[i])) continue;
    if (words[i] != ' ' || i == 0 || i + 1 == words.size() || is_space(words[i + 1])) return false;
  }
  return true;
}

void append_attribute(std::string& out, std::string_view element, const xmlAttr* attr) {
  std::string_view name = view(attr->name);
  // Most values are one text node, written as they are.
  std::string built;
  std::string_view value;
  if (attr->children && !attr->children->next) {
    value = view(attr->children->content);
  } else {
    built = attribute_value(attr);
    value = built;
  }
  if (is_word_list(element, name) && !single_spaced(value)) {
    std::string joined;
    for (std::string_view w : words(value)) {
      if (!joined.empty()) joined += ' ';
      joined += w;
    }
    built = std::move(joined);
    value = built;
  }
  bool has_double = value.find('"') != std::string::npos;
  bool has_single = value.find('\'') != std::string::npos;
  char quote = has_double && !has_single ? '\'' : '"';
  out += ' ';
  out += name;
  out += '=';
  out += quote;
  append_escaped(out, value, has_double && has_single);
  out += quote;
}

// Writes nodes as markup.
class Writer {
 public:
  void node(const xmlNode* n) {
    switch (n->type) {
      case XML_ELEMENT_NODE:
        element(n);
        return;
      case XML_DOCUMENT_NODE:
      case XML_HTML_DOCUMENT_NODE:
        children(n);
        return;
      default:
        MarkupPieces::leaf(out_, n);
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void children(const xmlNode* n) {
    for (const xmlNode* c = n->children; c; c = c->next) node(c);
  }

  void element(const xmlNode* n) {
    pieces_.open_tag(out_, n);
    MarkupPieces::close_open_tag(out_, n);
    if (MarkupPieces::self_closed(n)) return;
    children(n);
    MarkupPieces::end_tag(out_, n);
  }

  MarkupPieces pieces_;
  std::string out_;
};

}  // namespace

void MarkupPieces::open_tag(std::string& out, const xmlNode* element) {
  attrs_.clear();
  // Sorted by name as they come, equal names in their order: a tag has a few,
  // and std::stable_sort would take a buffer from the heap for every tag.
  for (const xmlAttr* a = element->properties; a; a = a->next) {
    auto at = attrs_.end();
    while (at != attrs_.begin() && view((*(at - 1))->name) > view(a->name)) --at;
    attrs_.insert(at, a);
  }
  out += '<';
  append_name(out, element);
  if (attrs_.empty()) return;
  const std::string name = lower(view(element->name));
  for (const xmlAttr* a : attrs_) append_attribute(out, name, a);
}

bool MarkupPieces::self_closed(const xmlNode* element) { return !element->children && is_void(element); }

void MarkupPieces::close_open_tag(std::string& out, const xmlNode* element) {
  out += self_closed(element) ? "/>" : ">";
}

void MarkupPieces::end_tag(std::string& out, const xmlNode* element) {
  if (self_closed(element)) return;
  out += "</";
  append_name(out, element);
  out += '>';
}

void MarkupPieces::leaf(std::string& out, const xmlNode* n) {
  switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: {
      bool raw = n->parent && n->parent->type == XML_ELEMENT_NODE &&
                 (same_name(n->parent, "script") || same_name(n->parent, "style"));
      if (raw)
        out += view(n->content);
      else
        append_escaped(out, view(n->content));
      return;
    }
    case XML_COMMENT_NODE:
      out += "<!--";
      out += view(n->content);
      out += "-->";
      return;
    case XML_DTD_NODE:
      doctype(out, reinterpret_cast<const xmlDtd*>(n));
      return;
    case XML_PI_NODE:
      out += "<?";
      out += view(n->name);
      if (!view(n->content).empty()) {
        out += ' ';
        out += view(n->content);
      }
      out += '>';
      return;
    default:
      return;
  }
}

void Stretch::look() {
  if (found_) return;
  if (!opened_) {
    const size_t at = out_.find(open_, checked_ >= open_.size() ? checked_ - open_.size() + 1 : 0);
    if (at == std::string::npos) {
      // Only the end of what came before can begin a match.
      out_.erase(0, out_.size() - std::min(out_.size(), open_.size() - 1));
      checked_ = out_.size();
      return;
    }
    out_.erase(0, at);
    opened_ = true;
    checked_ = open_.size();
  }
  const size_t at = out_.find(close_, std::max(open_.size(), checked_ >= close_.size() ? checked_ - close_.size() + 1 : 0));
  if (at == std::string::npos) {
    checked_ = out_.size();
    return;
  }
  out_.resize(at + close_.size());
  found_ = true;
}

std::string Node::markup() const {
  if (node_->type == XML_TEXT_NODE || node_->type == XML_CDATA_SECTION_NODE || node_->type == XML_COMMENT_NODE)
    return std::string(view(node_->content));
  Writer writer;
  writer.node(node_);
  return writer.take();
}

}  // namespace html
