#include "html/tag_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace html {
namespace {

TEST(TagScan, CountsAttributesAsTheParserReadsThem) {
  struct Case {
    std::string page;
    std::size_t most;
  } cases[] = {
      {"", 0},
      {"plain text < 3 and 4 > 2", 0},
      {"<p>x</p><br/><img src=a alt='b c'>", 2},
      {"<a b c d e>", 4},
      {"<div id=\"x\" class='a b' hidden data-v=1/>", 4},
      // A closing quote can have the next attribute right behind it; a quote
      // only opens a value after "=".
      {"<p a='x'b=\"y\"c>", 3},
      {"<p a\"b c\" d>", 3},
      // ">" inside a quoted value does not end the tag.
      {"<p title='a > b' c d>", 3},
      // Script and style text and comments hold no tags; an unclosed comment hides nothing.
      {"<script>if (a <b c d e) {}</script><p x>", 1},
      {"<STYLE type=t>p <a b c d> {}</Style><p>", 1},
      {"<script/><p a b c>", 3},
      {"<!-- <p a b c> --><p>", 0},
      {"<!-- <p a b c>", 3},
      // End tags, declarations and a "<" before a non-letter are no start tags.
      {"</p a b c><!DOCTYPE html a b><?xml a b?>", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(most_attributes_on_a_tag(c.page), c.most) << c.page;
}

// A million unclosed pieces, each of which could send a naive scan to the end of the page.
TEST(TagScan, ReadsPagesOfUnclosedPiecesInOnePass) {
  struct Case {
    const char* piece;
    std::size_t most;
  } cases[] = {{"<!--", 2}, {"<script>", 0}, {"<p ", 1'000'002}};
  for (const Case& c : cases) {
    std::string page;
    for (int i = 0; i < 1'000'000; ++i) page += c.piece;
    EXPECT_EQ(most_attributes_on_a_tag(page + "<p a b>"), c.most) << c.piece;
  }
}

}  // namespace
}  // namespace html
