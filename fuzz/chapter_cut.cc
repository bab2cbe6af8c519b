// A chapter page: the first line of the input is the chapter's name, the rest the page.
#include <algorithm>

#include "require.h"
#include "site/chapter_page.h"
#include "html/document.h"
#include "html/node.h"

namespace {

constexpr std::string_view kOpen = "<div id=\"content\">";
constexpr std::string_view kClose = "</div>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input = as_valid_text(data, size);
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  const std::string_view name = std::string_view(input).substr(0, line_end);
  const std::string_view page_text = std::string_view(input).substr(std::min(line_end + 1, input.size()));

  if (std::optional<std::string> raw = site::chapter_text(page_text, name)) {
    require(utf8::is_valid(*raw), "the cut of valid text is valid UTF-8");
  }

  const html::Document page = html::Document::parse(page_text);
  for (const html::Node& root : page.children()) {
    const std::string whole = root.markup();
    const std::string cut = root.markup_through(kOpen, kClose);
    require(whole.starts_with(cut), "markup_through is a start of markup");
    const std::optional<std::string> text = site::chapter_text(whole, name);
    require(site::chapter_text(cut, name) == text, "the cut markup gives the whole markup's text");
    if (!text) require(cut == whole, "without a content block the writing goes on to the end");
  }
  return 0;
}
