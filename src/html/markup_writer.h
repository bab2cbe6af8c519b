#pragma once
// The markup writer in pieces: a node's markup written piece by piece, as
// Node::markup() writes it, and the stretch of written markup that a stop
// pair marks. The whole writer (markup.cc) and the stretch reader
// (stretch_reader.cc) are made of them.
#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace html {

class MarkupPieces {
 public:
  // "<name" and the attributes, sorted by name.
  void open_tag(std::string& out, const xmlNode* element);
  // Whether the element is written as "<name .../>", with no end tag: a void
  // element without children.
  static bool self_closed(const xmlNode* element);
  // "/>" when self_closed(), else ">".
  static void close_open_tag(std::string& out, const xmlNode* element);
  // "</name>", unless self_closed().
  static void end_tag(std::string& out, const xmlNode* element);
  // A node that is not an element, whole: text (escaped, or as it is in a
  // script or style), a comment, a processing instruction, a doctype.
  static void leaf(std::string& out, const xmlNode* n);

 private:
  std::vector<const xmlAttr*> attrs_;  // one list serves every element
};

// Looks through markup written piece by piece for `open` and, after it,
// `close`, keeping only what lies from the first `open` on.
class Stretch {
 public:
  Stretch(std::string_view open, std::string_view close) : open_(open), close_(close) {}

  // Where pieces are written; look() after each.
  std::string& out() { return out_; }
  void look();
  // The markup from the first `open` through the first `close` after it, once found.
  bool found() const { return found_; }
  const std::string& stretch() const { return out_; }
  std::size_t held() const { return out_.capacity(); }

 private:
  std::string_view open_, close_;
  std::string out_;  // from the first `open` on, or the end of what came before it
  bool opened_ = false;
  bool found_ = false;
  std::size_t checked_ = 0;  // how much of out_ has been looked through
};

}  // namespace html
