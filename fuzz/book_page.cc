// A book page: the links of its chapter list, read link by link as the
// program reads them (html::Document::read_in_block) and from the whole tree.
#include <string>
#include <vector>

#include "html/document.h"
#include "html/node.h"
#include "require.h"
#include "runtime/failure.h"

namespace {

// Each link's text and address, "-" for a link without one.
std::string link(const html::Node& a) { return a.text() + "|" + a.attribute("href").value_or("-"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string page = as_valid_text(data, size);
  std::vector<std::string> read;
  bool found = false;
  bool refused = false;
  try {
    found = html::Document::read_in_block(html::text_source(page), "dl", "zjlist", "a", [&](const html::Node& a) {
      require(utf8::is_valid(a.text()), "a link's text is valid UTF-8");
      read.push_back(link(a));
    });
  } catch (const Failure&) {
    refused = true;
  }
  std::optional<html::Document> whole;
  try {
    whole = html::Document::parse(html::text_source(page));
  } catch (const Failure&) {
    require(refused, "a page refused whole is refused link by link");
    return 0;
  }
  require(!refused, "a page read whole is read link by link");
  const std::optional<html::Node> block = whole->find_by_class("dl", "zjlist");
  require(found == block.has_value(), "the block is found as the whole tree has it");
  std::vector<std::string> expected;
  if (block) {
    for (const html::Node& a : block->find_all("a")) expected.push_back(link(a));
  }
  require(read == expected, "the links come as the whole tree has them");
  return 0;
}
