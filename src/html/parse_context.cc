#include "html/parse_context.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "html/doctype_place.h"
#include "html/document.h"
#include "html/memory_hooks.h"
#include "html/page_memory.h"
#include "runtime/arena.h"
#include "runtime/failure.h"

namespace html {
namespace {

constexpr int parse_options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                              HTML_PARSE_NODEFDTD | HTML_PARSE_COMPACT | HTML_PARSE_IGNORE_ENC;

// libxml2 keeps a start tag's attributes in one array, which it grows by
// doubling as it reads them, and compares each new name with all before it.
// Growing it past twice the room for the most attributes a page may have is
// where a tag's cost would begin to count.
constexpr std::size_t attribute_array_limit = 2 * (2 * max_attributes_per_tag + 4) * sizeof(const xmlChar*);

enum class Refusal { none, attributes, memory };

// One parse: what it reads, its reader, and what stopped it.
struct Parse {
  Parse(htmlParserCtxt* context, const Source& text, TreeReader* tree_reader)
      : ctxt(context), source(text), reader(tree_reader) {}

  htmlParserCtxt* ctxt;
  const Source& source;
  TreeReader* reader;
  Refusal refusal = Refusal::none;
  bool reader_done = false;
  std::exception_ptr source_failure;
  // Taken from the source by text_ahead and not yet handed to libxml2, from
  // `pulled_given` on; `ahead` is what text_ahead gave last.
  std::string pulled;
  std::size_t pulled_given = 0;
  bool source_ended = false;
  std::string ahead;
  // The top of the page: the comments and processing instructions before the
  // first element, and where the doctype goes among them.
  std::size_t nodes_at_top = 0;
  bool element_seen = false;
  bool doctype_seen = false;
  std::size_t doctype_place = 0;

  // Ends the parse where it stands: the rest of the page is not read.
  void refuse(Refusal why) noexcept {
    if (refusal != Refusal::none) return;
    refusal = why;
    xmlStopParser(ctxt);
  }
  bool stopped() const noexcept { return ctxt->disableSAX != 0 || refusal != Refusal::none; }
};

// The parse on this thread, for the allocator's look at the attribute array.
thread_local Parse* parsing = nullptr;

Parse& parse_of(void* ctx) { return *static_cast<Parse*>(static_cast<htmlParserCtxt*>(ctx)->_private); }

bool over_budget(const Parse& parse) noexcept {
  const arena::Arena* arena = arena::current();
  if (!arena) return false;
  const std::size_t reader_holds = parse.reader ? parse.reader->memory() : 0;
  return arena->in_use() > arena->budget() || reader_holds > arena->budget() - arena->in_use();
}

// After each of the tree builder's steps: the page's memory, then whether the reader is done.
void after_step(Parse& parse) noexcept {
  if (parse.stopped()) return;
  if (parse.reader && parse.reader->done()) {
    parse.reader_done = true;
    xmlStopParser(parse.ctxt);
  } else if (over_budget(parse)) {
    parse.refuse(Refusal::memory);
  }
}

// The tree keeps no table of the elements' ids: nothing looks them up, and
// each table would take a lock that all threads share when it is made.
void start_document(void* ctx) noexcept {
  xmlSAX2StartDocument(ctx);
  static_cast<htmlParserCtxt*>(ctx)->loadsubset |= XML_SKIP_IDS;
}

// An attribute written without a value reaches the tree builder with a null
// value, and the builder then fills in the attribute's own name for the names
// it knows as boolean (disabled="disabled"). Hand it "" instead, so every
// bare attribute has the empty value. A tag of too many attributes ends the
// parse instead. The attribute list is copied only when it has a bare
// attribute.
void start_element(void* ctx, const xmlChar* name, const xmlChar** atts) noexcept {
  Parse& parse = parse_of(ctx);
  if (parse.stopped()) return;
  parse.element_seen = true;
  std::size_t count = 0;
  bool bare = false;
  for (const xmlChar** a = atts; a && *a; a += 2, count += 2) bare = bare || a[1] == nullptr;
  if (count / 2 > max_attributes_per_tag) return parse.refuse(Refusal::attributes);
  auto* ctxt = static_cast<htmlParserCtxt*>(ctx);
  xmlNode* const parent = ctxt->node;
  std::unique_ptr<const xmlChar*[]> filled;
  if (bare) filled.reset(new (std::nothrow) const xmlChar*[count + 1]);
  if (filled) {
    for (std::size_t i = 0; i < count; i += 2) {
      filled[i] = atts[i];
      filled[i + 1] = atts[i + 1] ? atts[i + 1] : reinterpret_cast<const xmlChar*>("");
    }
    filled[count] = nullptr;
  }
  xmlSAX2StartElement(ctx, name, filled ? filled.get() : atts);  // out of memory: the builder's own fill-in
  // When the builder could not add the element (its depth limit), the parse stops.
  if (parse.reader && ctxt->node && ctxt->node != parent && !ctxt->disableSAX) parse.reader->started(ctxt->node);
  after_step(parse);
}

void end_element(void* ctx, const xmlChar* name) noexcept {
  Parse& parse = parse_of(ctx);
  if (parse.stopped()) return;
  auto* ctxt = static_cast<htmlParserCtxt*>(ctx);
  xmlNode* const closing = ctxt->node;
  xmlSAX2EndElement(ctx, name);
  if (parse.reader && closing && closing != ctxt->node && closing->type == XML_ELEMENT_NODE)
    parse.reader->ended(closing);
  after_step(parse);
}

// Text: the builder's step, then the reader's. The builder adds text to the
// open element's last child or after it, and drops it outside any element.
template <auto build>
void add_text(void* ctx, const xmlChar* text, int length) noexcept {
  Parse& parse = parse_of(ctx);
  if (parse.stopped()) return;
  xmlNode* const parent = static_cast<htmlParserCtxt*>(ctx)->node;
  build(ctx, text, length);
  if (parse.reader) parse.reader->added(parent ? parent->last : nullptr);
  after_step(parse);
}

// Comments and processing instructions: the top of the page counted, the
// builder's step, then the reader's. The builder adds them as the open
// element's last child, or as the document's outside any element.
template <auto build, class... Args>
void add_node(void* ctx, Args... args) noexcept {
  Parse& parse = parse_of(ctx);
  if (parse.stopped()) return;
  auto* ctxt = static_cast<htmlParserCtxt*>(ctx);
  xmlNode* const parent = ctxt->node;
  if (!parent && !parse.element_seen && !parse.doctype_seen) ++parse.nodes_at_top;
  build(ctx, args...);
  xmlNode* const added = parent ? parent->last : ctxt->myDoc ? ctxt->myDoc->last : nullptr;
  if (parse.reader) parse.reader->added(added);
  after_step(parse);
}

void internal_subset(void* ctx, const xmlChar* name, const xmlChar* external_id, const xmlChar* system_id) noexcept {
  Parse& parse = parse_of(ctx);
  if (parse.stopped()) return;
  xmlSAX2InternalSubset(ctx, name, external_id, system_id);
  // A later doctype takes the first one's place in the tree.
  if (!parse.doctype_seen && !parse.element_seen) {
    parse.doctype_seen = true;
    parse.doctype_place = parse.nodes_at_top;
    if (parse.reader) parse.reader->doctype_placed(parse.nodes_at_top);
  }
  after_step(parse);
}

// libxml2 reads the text through these a piece at a time, so that it holds
// only the part it is working on.
int read_piece(void* context, char* buffer, int size) noexcept {
  Parse& parse = *static_cast<Parse*>(context);
  if (parse.refusal != Refusal::none) return 0;
  // What the page took so far is checked as the parser asks for more of it;
  // stopping the parser from in here would pull its input from under it.
  if (over_budget(parse)) {
    parse.refusal = Refusal::memory;
    return 0;
  }
  if (parse.source_failure) return -1;
  if (parse.pulled_given < parse.pulled.size()) {
    const std::size_t count = std::min(static_cast<std::size_t>(size), parse.pulled.size() - parse.pulled_given);
    std::memcpy(buffer, parse.pulled.data() + parse.pulled_given, count);
    parse.pulled_given += count;
    if (parse.pulled_given == parse.pulled.size()) {
      parse.pulled.clear();
      parse.pulled_given = 0;
    }
    return static_cast<int>(count);
  }
  if (parse.source_ended) return 0;
  try {
    return static_cast<int>(parse.source(buffer, static_cast<std::size_t>(size)));
  } catch (...) {
    parse.source_failure = std::current_exception();
    return -1;
  }
}

int close_text(void*) noexcept { return 0; }

struct FreeContext {
  void operator()(htmlParserCtxt* ctxt) const {
    if (!in_current_arena(ctxt)) htmlFreeParserCtxt(ctxt);
  }
};
using Context = std::unique_ptr<htmlParserCtxt, FreeContext>;

[[noreturn]] void out_of_memory() { throw Failure("内存不足,无法完整解析页面"); }

// A context with this parse's handlers, reading through read_piece, the text
// taken as UTF-8 as htmlCtxtReadIO with "UTF-8" would take it, and libxml2's
// guess of an encoding from the first bytes turned off: bytes such as
// "\0\0<\0" would make it read UTF-8 text as UTF-16 or UCS-4.
void set_up(htmlParserCtxt* ctxt, Parse& parse) {
  ctxt->_private = &parse;
  htmlSAXHandler& sax = *ctxt->sax;  // the context's own copy of the handlers
  sax.startDocument = start_document;
  sax.internalSubset = internal_subset;
  sax.startElement = start_element;
  sax.endElement = end_element;
  sax.characters = add_text<xmlSAX2Characters>;
  sax.cdataBlock = add_text<xmlSAX2CDataBlock>;
  sax.comment = add_node<xmlSAX2Comment, const xmlChar*>;
  sax.processingInstruction = add_node<xmlSAX2ProcessingInstruction, const xmlChar*, const xmlChar*>;

  xmlParserInputBufferPtr input = xmlParserInputBufferCreateIO(read_piece, close_text, &parse, XML_CHAR_ENCODING_NONE);
  if (!input) out_of_memory();
  xmlParserInputPtr stream = xmlNewIOInputStream(ctxt, input, XML_CHAR_ENCODING_NONE);
  if (!stream) {
    xmlFreeParserInputBuffer(input);
    out_of_memory();
  }
  inputPush(ctxt, stream);
  htmlCtxtUseOptions(ctxt, parse_options);
  ctxt->html = 1;
  xmlCharEncodingHandlerPtr utf8 = xmlFindCharEncodingHandler("UTF-8");
  if (!utf8) out_of_memory();
  xmlSwitchToEncoding(ctxt, utf8);
  ctxt->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
  ctxt->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
  if (!ctxt->input->encoding || !ctxt->encoding) out_of_memory();
}

// Brings back the thread's parse before this one (a reader may parse a page
// while reading another).
class Parsing {
 public:
  explicit Parsing(Parse& parse) : before_(parsing) { parsing = &parse; }
  ~Parsing() { parsing = before_; }
  Parsing(const Parsing&) = delete;
  Parsing& operator=(const Parsing&) = delete;

 private:
  Parse* before_;
};

}  // namespace

void FreeTree::operator()(xmlDoc* doc) const {
  if (!in_current_arena(doc)) xmlFreeDoc(doc);
}

void before_reallocate(const void* block, std::size_t size) noexcept {
  Parse* parse = parsing;
  if (parse && block == parse->ctxt->atts && size > attribute_array_limit) parse->refuse(Refusal::attributes);
}

std::optional<std::string_view> text_ahead(std::size_t size) {
  Parse* const parse = parsing;
  const xmlParserInput* const input = parse ? parse->ctxt->input : nullptr;
  if (!input || !input->cur || !input->end || parse->source_failure) return std::nullopt;
  // Bytes read and not decoded yet would come between the two parts.
  if (input->buf && input->buf->raw && xmlBufUse(input->buf->raw) != 0) return std::nullopt;
  const auto buffered = static_cast<std::size_t>(input->end - input->cur);
  while (buffered + parse->pulled.size() - parse->pulled_given < size && !parse->source_ended) {
    char piece[16 * 1024];
    try {
      const std::size_t got = parse->source(piece, sizeof piece);
      parse->pulled.append(piece, got);
      parse->source_ended = got == 0;
    } catch (...) {
      parse->source_failure = std::current_exception();
      return std::nullopt;
    }
  }
  parse->ahead.assign(reinterpret_cast<const char*>(input->cur), buffered);
  parse->ahead.append(parse->pulled, parse->pulled_given);
  return parse->ahead;
}

Tree parse(const Source& source, TreeReader* reader) {
  init_libxml2();
  Context ctxt(htmlNewParserCtxt());
  if (!ctxt || !ctxt->sax) out_of_memory();
  Parse parse(ctxt.get(), source, reader);
  const std::size_t failed_before = failed_allocations();
  Tree tree;
  {
    const Parsing on_this_thread(parse);
    set_up(ctxt.get(), parse);
    htmlParseDocument(ctxt.get());
    tree.reset(ctxt->myDoc);
    ctxt->myDoc = nullptr;
  }
  if (parse.source_failure) std::rethrow_exception(parse.source_failure);
  if (parse.refusal == Refusal::attributes)
    throw Failure("页面中有标签的属性多于 " + std::to_string(max_attributes_per_tag) + " 个,不予解析");
  if (parse.refusal == Refusal::memory)
    throw Failure("页面所需内存超过 " + std::to_string(page_memory_megabytes) + " MB,不予解析");
  if (failed_allocations() != failed_before) out_of_memory();
  // libxml2 stops at a text node past its size limit and at elements nested
  // past its depth limit, and hands back the tree so far: a page cut short,
  // not a whole one.
  if (ctxt->disableSAX && !parse.reader_done) throw Failure("页面过长或嵌套过深,无法完整解析");
  if (tree && parse.doctype_seen) restore_doctype_place(tree.get(), parse.doctype_place);
  return tree;
}

}  // namespace html
