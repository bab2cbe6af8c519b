#pragma once
// Reading the site's search answer and result pages into book records.
#include <string>
#include <string_view>
#include <vector>

#include "html/document.h"
#include "html/node.h"
#include "site/book_record.h"

namespace site {

// The name as GB18030 bytes, percent-encoded except for ASCII letters, digits and "_.-~/".
std::string search_key(std::string_view book_name);
std::string search_url(std::string_view book_name);

// What find_books reads of a search answer, which can be a book's own page
// with every chapter of the book: its first "last" link (a results page)
// and its first info block (a book's page). Nothing else of the tree is kept.
html::Document search_answer(std::string_view text);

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
