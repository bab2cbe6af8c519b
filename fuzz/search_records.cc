// A search answer: a book's own page or a page of result rows, read into book records.
#include <optional>
#include <string>
#include <vector>

#include "html/document.h"
#include "html/node.h"
#include "require.h"
#include "runtime/failure.h"
#include "site/search_page.h"
#include "text/unicode.h"
#include "text/whole_number.h"

namespace {

// Digits are left out on purpose: check_paths uses the first character outside this set as the
// start of the book number.
bool is_path_char(char32_t c) { return c == U'/' || c == U's' || c == U'h' || c == U'u'; }

// Works on code points, so positions in text and path count alike. The search for each path begins
// after the previous match, so a path listed twice must stand in the text twice: in "/shu/12
// /shu/12" the first is found at 0, from becomes 7, and the second is found at 8.
void check_paths(std::string_view text) {
  const std::u32string chars = utf8::decode(text);
  std::size_t from = 0;
  for (const std::string& path : site::book_paths(text)) {
    const std::u32string p = utf8::decode(path);
    std::size_t digits = 0;
    while (digits < p.size() && is_path_char(p[digits])) ++digits;
    // For "/shu/12" the count stops at 5 of 7, which leaves two digits to check. Reaching the end
    // would mean a path without a number.
    require(digits > 0 && digits < p.size(), "a book path has path letters, then digits");
    for (std::size_t i = digits; i < p.size(); ++i) require(unicode::decimal_value(p[i]).has_value(), "a book path ends in digits");
    const std::size_t at = chars.find(p, from);
    require(at != std::u32string::npos, "book paths stand in the text, left to right");
    from = at + p.size();
  }
}

void check_tokens(std::string_view text) {
  for (const std::string& token : site::row_tokens(text)) {
    require(!token.empty(), "no empty token");
    require(token.find_first_of(" \t\n\r") == std::string::npos, "no white space in a token");
  }
}

// Only a Failure counts as a refusal; another exception leaves the fuzz target and ends the run as
// a finding. The checks stand outside the try, on a record that was read whole.
template <class Read, class Check>
void read_or_refuse(Read read, Check check) {
  std::vector<std::string> record;
  try {
    record = read().fields;
  } catch (const Failure&) {
    return;  // a page of the wrong shape is refused, and the program reports it
  }
  for (const std::string& field : record) require(utf8::is_valid(field), "record fields are valid UTF-8");
  check(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text = as_valid_text(data, size);
  check_tokens(text);
  check_paths(text);

  std::optional<html::Document> parsed;
  try {
    parsed = html::Document::parse(html::text_source(text));
  } catch (const Failure&) {
    return 0;  // a page refused is an answer
  }
  const html::Document& page = *parsed;
  // Both results are dropped: the calls only have to come back without a crash or an exception,
  // whatever the link holds.
  if (std::optional<html::Node> last = page.find_by_class("a", "last")) {
    whole_number::parse(last->text());
    last->attribute("href");
  }
  if (std::optional<html::Node> info = page.find_by_id("div", "info")) {
    read_or_refuse([&] { return site::single_book_record(*info); }, [](const std::vector<std::string>& book) {
      require(book.size() == 4 && book[2] == "字数不详" && book[3].starts_with("/shu/"), "a book page gives a whole record");
    });
  }
  using Records = std::vector<std::vector<std::string>>;
  // Also nothing when the page has no grid. A grid with just a header row gives an empty list
  // instead, and the comparison at the end tells the two apart.
  std::optional<Records> whole_rows;  // nothing when the page is refused
  if (std::optional<html::Node> grid = page.find_by_class("table", "grid")) {
    whole_rows.emplace();
    const std::vector<html::Node> rows = grid->find_all("tr");
    for (std::size_t r = 0; r < rows.size(); ++r) {
      check_tokens(rows[r].text());
      read_or_refuse([&] { return site::row_record(rows[r]); }, [](const std::vector<std::string>& book) {
        for (const std::string& field : book) require(!field.empty(), "a result row gives no empty field");
      });
      // The header row has been through the checks above but adds no record. After one refused row
      // the later ones are still checked, just no longer collected.
      if (r == 0 || !whole_rows) continue;  // the header row
      try {
        whole_rows->push_back(site::row_record(rows[r]).fields);
      } catch (const Failure&) {
        whole_rows.reset();
      }
    }
  }
  // The program reads a result page row by row, never holding its tree.
  std::optional<Records> read_rows;
  try {
    // Set before the loop so that a page read without any rows compares as an empty list, not as a
    // refusal.
    read_rows.emplace();
    for (site::BookRecord& book : site::read_result_page(html::text_source(text))) read_rows->push_back(book.fields);
  } catch (const Failure&) {
    read_rows.reset();
  }
  // Two empty optionals are equal, so a page that the tree refuses must be refused by the row
  // reader too.
  require(read_rows == whole_rows, "a result page read row by row gives the whole tree's records");
  return 0;
}
