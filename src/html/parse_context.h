#pragma once
// The parse every reader of a page shares: a parser context with the tree
// builder's handlers, the page's refusals, and the text read through it.
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>
#include <string_view>

#include "html/memory_hooks.h"

namespace html {

struct FreeContext {
  void operator()(htmlParserCtxt* ctxt) const {
    if (!in_current_arena(ctxt)) htmlFreeParserCtxt(ctxt);
  }
};

using Context = std::unique_ptr<htmlParserCtxt, FreeContext>;

// A parser context for the text, or nothing for a page with no text. Throws
// for a page with a tag of too many attributes.
Context new_context(std::string_view text);

// Parses the text with the context's handlers.
xmlDoc* read(htmlParserCtxt* ctxt, std::string_view text);

// The tree builder's handler for a start tag, with "" for the value of an
// attribute written without one.
void start_element(void* ctx, const xmlChar* name, const xmlChar** atts) noexcept;

}  // namespace html
