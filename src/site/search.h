#pragma once
// The title search: the site's answer, and every result page it points to.
#include <string_view>
#include <vector>

#include "site/book_record.h"
#include "site/page_fetcher.h"

namespace site {

// The books a title search finds, in the order found: from the book's own
// page when the site answers with one, else from every result page.
std::vector<BookRecord> find_books(PageFetcher& fetcher, std::string_view title);

}  // namespace site
