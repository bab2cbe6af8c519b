#pragma once
// The parse every reader of a page shares: libxml2's HTML parser reading the
// page's text from a source, the tree builder's handlers with a reader's own
// after them, and the page's refusals.
#include <libxml/tree.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "html/document.h"
#include "html/source.h"

namespace html {

// What a reader of the page does while libxml2 builds its tree. Each hook
// comes once the tree builder has done its part; none may throw.
class TreeReader {
 public:
  // An element went into the tree, open.
  virtual void started(xmlNode* element) noexcept = 0;
  // The element is complete.
  virtual void ended(xmlNode* element) noexcept = 0;
  // Text, a comment or a processing instruction went into the tree: the node
  // that holds it now, or nothing when the tree builder dropped it.
  virtual void added(xmlNode* node) noexcept { (void)node; }
  // The page's doctype was read where a doctype belongs, after this many
  // comments and processing instructions at the top of the page.
  virtual void doctype_placed(std::size_t nodes_before) noexcept { (void)nodes_before; }
  // Whether the reader has all it wants: the parse stops once it has.
  virtual bool done() const noexcept { return false; }
  // The bytes the reader holds besides the tree, counted with what the page
  // takes of its page memory.
  virtual std::size_t memory() const noexcept { return 0; }

 protected:
  ~TreeReader() = default;
};

// While a hook of the parse on this thread runs: the page's text after what
// the parser has read, at least `size` bytes of it unless the page ends
// first; nothing when the parser holds text it has not decoded yet. What this
// takes from the source goes to the parser all the same, unless the reader
// ends the parse (done()).
std::optional<std::string_view> text_ahead(std::size_t size);

// Parses the page read from the source as HTML, with recovery, no network and
// white space kept. The text is UTF-8, whatever its first bytes and whatever
// charset its markup names. The tree comes back with its top-level nodes in
// the page's order (see doctype_place.h); a reader may have freed parts of it.
// Throws Failure for a page that would be read only in part (a text run or a
// nesting past libxml2's limits), that has a tag of too many attributes, or
// that needs more memory than the thread's page memory allows; and what the
// source throws, once the parse has ended.
Tree parse(const Source& source, TreeReader* reader);

}  // namespace html
