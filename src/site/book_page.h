#pragma once
// The book's own page: its chapter list.
#include "site/book_record.h"
#include "site/chapter_list.h"
#include "site/page_fetcher.h"

namespace site {

// The chapters linked from the book's page, in reading order. Throws Failure
// for a record without a book path, a page without a chapter list and a link
// without an address.
ChapterList read_chapter_list(PageFetcher& fetcher, const BookRecord& book);

}  // namespace site
