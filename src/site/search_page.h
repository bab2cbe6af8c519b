#pragma once
// Reading the site's search answer and result pages into book records.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/document.h"
#include "html/node.h"
#include "html/source.h"
#include "site/book_record.h"

namespace site {

// The name as GB18030 bytes, percent-encoded except for ASCII letters, digits and "_.-~/".
std::string search_key(std::string_view book_name);
std::string search_url(std::string_view book_name);

// What find_books reads of a search answer, which can be a book's own page
// with every chapter of the book: its first "last" link (a results page)
// and its first info block (a book's page). Nothing else of the tree is kept.
html::Document search_answer(const html::Source& page);

// No real title search has more result pages. A site that names more has
// nothing a reader could choose from, or serves the same rows for any page
// number; its answer is refused.
inline constexpr long long max_result_pages = 1000;

// Where a search's result pages are: their number, and the address of the
// last one less its trailing page number.
struct ResultPages {
  long long count;
  std::string address_stem;  // site-relative
};

// What a search answer says: where its result pages are, or, when the site
// answered with a book's own page, that book. Throws Failure for an answer
// that is neither, whose page count cannot be read or is past max_result_pages.
struct SearchAnswer {
  std::optional<ResultPages> result_pages;
  std::optional<BookRecord> book;
};
SearchAnswer read_search_answer(const html::Source& page);

// The records of a result page's rows, after its header row. Throws Failure
// for a page without a results grid and for a row that is no record.
std::vector<BookRecord> read_result_page(const html::Source& page);

// The record of a book's own page, read from its info block.
BookRecord single_book_record(const html::Node& info);

// A results row's text split into tokens: spaces removed, then split at runs of white space.
std::vector<std::string> row_tokens(std::string_view text);
// Every match, left to right, of the book path pattern: "/", "s", "h" or "u"
// one or more times, then one or more decimal digits of any script.
std::vector<std::string> book_paths(std::string_view text);
// The record of one results row: title, author and word count, then the book path.
BookRecord row_record(const html::Node& row);

}  // namespace site
