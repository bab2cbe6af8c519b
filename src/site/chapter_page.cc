/*
 * Cuts a chapter's text out of its page by literal tags, without building a tree. The page is
 * streamed to the end of the content block, then the block loses its line break tags and, last,
 * its lead-in.
 */
#include "site/chapter_page.h"

#include <optional>
#include <string>

#include "html/stretch.h"
#include "runtime/failure.h"
#include "text/utf8.h"

namespace site {
namespace {

constexpr std::string_view opening_tag = "<div id=\"content\">";
constexpr std::string_view closing_tag = "</div>";
constexpr std::string_view line_break = "<br/>";
// The document's node that is searched for the content block: the root
// element on a page with one node, a doctype, before it.
constexpr size_t searched_node = 1;

}  // namespace

std::optional<std::string> chapter_text(std::string_view markup, std::string_view chapter_name) {
  const size_t open = markup.find(opening_tag);
  if (open == std::string_view::npos) return std::nullopt;
  const size_t begin = open + opening_tag.size();
  const size_t end = markup.find(closing_tag, begin);
  if (end == std::string_view::npos) return std::nullopt;

  std::string block;
  block.reserve(end - begin);
  std::string_view rest = markup.substr(begin, end - begin);
  // The stretches between the tags are copied out, as erasing each tag in place would move the
  // rest every time.
  for (size_t at = rest.find(line_break); at != std::string_view::npos; at = rest.find(line_break)) {
    block += rest.substr(0, at);
    rest.remove_prefix(at + line_break.size());
  }
  block += rest;
  // The lead-in is counted after the tags are gone and in characters, not bytes: a name of 5
  // characters drops 53 + 5 + 4 = 62.
  return std::string(utf8::drop(block, lead_in_before_name + utf8::length(chapter_name) + lead_in_after_name));
}

std::string read_chapter_text(PageFetcher& fetcher, const Chapter& chapter) {
  return fetcher.read(chapter.url, [&](const html::Source& page) {
    const std::optional<std::string> block = html::read_stretch(page, searched_node, opening_tag, closing_tag);
    std::optional<std::string> text;
    // A stretch that was not found and one without a block both leave `text` empty and meet in the
    // one Failure below, to which the fetcher adds the address.
    if (block) text = chapter_text(*block, chapter.name);
    if (!text) throw Failure("章节页面中没有正文");
    return std::move(*text);
  });
}

}  // namespace site
