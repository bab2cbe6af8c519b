// A chapter page: the first line of the input is the chapter's name, the rest
// the page, read as the program reads it (html::read_stretch in page memory)
// and as a whole tree.
#include <algorithm>

#include "html/document.h"
#include "html/node.h"
#include "html/page_memory.h"
#include "html/stretch.h"
#include "require.h"
#include "runtime/failure.h"
#include "site/chapter_page.h"

namespace {

constexpr std::string_view kOpen = "<div id=\"content\">";
constexpr std::string_view kClose = "</div>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static html::PageMemory memory;
  const std::string input = as_valid_text(data, size);
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  const std::string_view name = std::string_view(input).substr(0, line_end);
  const std::string_view page_text = std::string_view(input).substr(std::min(line_end + 1, input.size()));

  if (std::optional<std::string> raw = site::chapter_text(page_text, name)) {
    require(utf8::is_valid(*raw), "the cut of valid text is valid UTF-8");
  }

  // The program's reading: a refusal is an answer, and it may come only for
  // what lies before the stretch.
  std::optional<std::string> stretch;
  bool refused = false;
  try {
    const html::PageMemory::Scope scope(memory);
    stretch = html::read_stretch(html::text_source(page_text), 1, kOpen, kClose);
  } catch (const Failure&) {
    refused = true;
  }

  std::optional<html::Document> page;
  try {
    page = html::Document::parse(html::text_source(page_text));
  } catch (const Failure&) {
    return 0;  // the page as a whole is refused
  }
  const std::vector<html::Node> top = page->children();
  require(!refused, "a page read whole is read by the stretch reader");
  const std::optional<std::string> whole_text = top.size() > 1 ? site::chapter_text(top[1].markup(), name) : std::nullopt;
  require((stretch ? site::chapter_text(*stretch, name) : std::nullopt) == whole_text,
          "the stretch gives the whole tree's chapter text");
  return 0;
}
