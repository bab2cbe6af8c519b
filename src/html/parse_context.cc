#include "html/parse_context.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "html/document.h"
#include "html/memory_hooks.h"
#include "html/tag_scan.h"
#include "runtime/failure.h"

namespace html {
namespace {

// The tree keeps no table of the elements' ids: nothing looks them up, and
// each table would take a lock that all threads share when it is made.
void start_document(void* ctx) noexcept {
  xmlSAX2StartDocument(ctx);
  static_cast<htmlParserCtxt*>(ctx)->loadsubset |= XML_SKIP_IDS;
}

constexpr int parse_options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                              HTML_PARSE_NODEFDTD | HTML_PARSE_COMPACT | HTML_PARSE_IGNORE_ENC;

// libxml2 reads the text through these a piece at a time, so that it holds
// only the part it is working on: given the whole text at once, it would
// copy all of it, and again to convert it.
int read_piece(void* context, char* buffer, int size) noexcept {
  auto& rest = *static_cast<std::string_view*>(context);
  const size_t count = std::min(rest.size(), static_cast<size_t>(size));
  std::memcpy(buffer, rest.data(), count);
  rest.remove_prefix(count);
  return static_cast<int>(count);
}

int close_text(void*) noexcept { return 0; }

}  // namespace

// An attribute written without a value reaches the tree builder with a null
// value, and the builder then fills in the attribute's own name for the names
// it knows as boolean (disabled="disabled"). Hand it "" instead, so every
// bare attribute has the empty value.
// This runs for every element and is called from C: the attribute list is
// copied only when it has a bare attribute, and nothing here throws.
void start_element(void* ctx, const xmlChar* name, const xmlChar** atts) noexcept {
  size_t count = 0;
  bool bare = false;
  for (const xmlChar** a = atts; a && *a; a += 2, count += 2) bare = bare || a[1] == nullptr;
  if (!bare) {
    xmlSAX2StartElement(ctx, name, atts);
    return;
  }
  std::unique_ptr<const xmlChar*[]> filled(new (std::nothrow) const xmlChar*[count + 1]);
  if (!filled) {
    xmlSAX2StartElement(ctx, name, atts);  // out of memory: the builder's own fill-in
    return;
  }
  for (size_t i = 0; i < count; i += 2) {
    filled[i] = atts[i];
    filled[i + 1] = atts[i + 1] ? atts[i + 1] : reinterpret_cast<const xmlChar*>("");
  }
  filled[count] = nullptr;
  xmlSAX2StartElement(ctx, name, filled.get());
}

Context new_context(std::string_view text) {
  init_libxml2();
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  if (most_attributes_on_a_tag(text) > max_attributes_per_tag)
    throw Failure("页面中有标签的属性多于 " + std::to_string(max_attributes_per_tag) + " 个,不予解析");
  Context ctxt(htmlNewParserCtxt());
  if (!ctxt || !ctxt->sax) return nullptr;
  ctxt->sax->startDocument = start_document;  // the context's own copy of the handlers
  ctxt->sax->startElement = start_element;
  return ctxt;
}

xmlDoc* read(htmlParserCtxt* ctxt, std::string_view text) {
  std::string_view rest = text;
  xmlDoc* doc = htmlCtxtReadIO(ctxt, read_piece, close_text, &rest, nullptr, "UTF-8", parse_options);
  // libxml2 stops at a text node past its size limit, at elements nested past
  // its depth limit or when memory runs out, and hands back the tree so far:
  // a page cut short, not a whole one.
  if (ctxt->disableSAX) {
    xmlFreeDoc(doc);
    throw Failure("页面过长或嵌套过深,无法完整解析");
  }
  return doc;
}

}  // namespace html
