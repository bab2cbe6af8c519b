#pragma once
// Book search and selection: the name typed at the prompt becomes a listing
// of matching books, and the reader's pick is prepared for download.
#include <optional>
#include <string>
#include <vector>

#include "site/site.h"
#include "state.h"

namespace site::search {

// Runs the title search and collects the records of every result page.
std::vector<shu> find_books(const std::string& book_name);

// Which record a choice typed at the prompt selects, counting negative
// numbers from the end; nothing when it is no whole number or out of range.
std::optional<size_t> choice_index(const std::string& answer, size_t count);

// Searches, lists what was found, reads the choice and prepares that book.
void main(State& state, const std::string& book_name);

}  // namespace site::search
