#pragma once
#include <string>
#include <vector>

namespace site {

// One book a search found: the fields its page or results row yields, in
// order. A book's own page gives four, title, author, word count and book
// path; a results row gives as many as it yields, normally the same four.
struct BookRecord {
  std::vector<std::string> fields;

  // Field 0, and field 3, the site-relative book path. Throw Failure for a
  // record too short to have them.
  const std::string& title() const { return field(0); }
  const std::string& path() const { return field(3); }

 private:
  const std::string& field(std::size_t index) const;
};

}  // namespace site
