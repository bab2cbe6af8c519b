// A search answer: the parts find_books reads of it (site::search_answer,
// which keeps no more of the tree) and what the whole tree gives of them.
#include <optional>
#include <string>

#include "html/document.h"
#include "html/node.h"
#include "require.h"
#include "runtime/failure.h"
#include "site/search_page.h"

namespace {

// The "last" link and the info block, written out; "-" when missing.
std::string finds(const html::Document& doc) {
  std::string out;
  for (const std::optional<html::Node>& found : {doc.find_by_class("a", "last"), doc.find_by_id("div", "info")})
    out += (found ? found->markup() : "-") + "\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string page = as_valid_text(data, size);
  std::optional<html::Document> kept;
  try {
    kept = site::search_answer(html::text_source(page));
  } catch (const Failure&) {
  }
  std::optional<html::Document> whole;
  try {
    whole = html::Document::parse(html::text_source(page));
  } catch (const Failure&) {
    require(!kept, "a page refused whole is refused in part");
    return 0;
  }
  require(kept.has_value(), "a page read whole is read in part");
  require(finds(*kept) == finds(*whole), "the kept parts are the whole tree's");
  return 0;
}
