#pragma once
// A chapter's own page, and the chapter text cut out of it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "site/chapter_list.h"
#include "site/page_fetcher.h"

namespace site {

// The site starts every chapter's text with a lead-in, which the cut drops:
// this many characters, the chapter's name, then this many more.
inline constexpr std::size_t lead_in_before_name = 53;
inline constexpr std::size_t lead_in_after_name = 4;

// The chapter text cut out of a chapter page's markup: the content block with
// every line break tag removed and its lead-in dropped. Nothing when the
// markup holds no content block.
std::optional<std::string> chapter_text(std::string_view markup, std::string_view chapter_name);

// Fetches the chapter's page and cuts its text out, reading the page only as
// far as its content block. Throws Failure naming the address when the page
// cannot be fetched, is refused for what comes before the block's end, or
// holds no content block.
std::string read_chapter_text(PageFetcher& fetcher, const Chapter& chapter);

}  // namespace site
