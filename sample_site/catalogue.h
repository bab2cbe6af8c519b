#pragma once
// The sample site's books: a short one that a search finds alone, a long one
// to watch the parallel download and the merge, and a series whose common
// word lists several books over more than one result page. Their text is
// generated, the same on every start.
#include <string>
#include <vector>

#include "fake_site/novel_site.h"

namespace sample {

inline constexpr int default_long_book_chapters = 3000;
inline constexpr int results_per_page = 5;

// A name worth typing at the program's prompt and what it finds.
struct Suggestion {
  std::string name;
  std::string finds;
};

struct Catalogue {
  std::vector<fake::FakeBook> books;
  std::vector<Suggestion> suggestions;
};

Catalogue catalogue(int long_book_chapters = default_long_book_chapters);

}  // namespace sample
