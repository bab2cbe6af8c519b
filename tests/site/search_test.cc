/*
 * Checks the steps of a search on literal strings and HTML texts, with no server. A name becomes a
 * search address, an answer page is cut down to the nodes that matter, and a result row or a
 * single book's info block becomes a record of fields. A row's record draws on white-space tokens
 * and a book path, whose rules have tests of their own.
 */
#include <gtest/gtest.h>

#include "html/document.h"
#include "site/search_page.h"
#include "site/site.h"

namespace site {
namespace {

using Fields = std::vector<std::string>;

// Escaping works on the encoded bytes, not on characters: 丄 is 81 41 and gives %81A, since 0x41 is
// the letter A, while 丂 is 81 40 and gives %81%40.
TEST(SearchKey, EncodesGb18030BytesKeepingSafeAscii) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"", ""},
      {"abc XYZ 09", "abc%20XYZ%2009"},
      {"_.-~/", "_.-~/"},
      {"+&=?#%", "%2B%26%3D%3F%23%25"},
      {"斗破苍穹", "%B6%B7%C6%C6%B2%D4%F1%B7"},
      // A second byte that is an ASCII letter stays a plain character.
      {"丄乢亊乤", "%81A%81_%81~%81a"},
      {"丂", "%81%40"},
      // Four-byte sequences keep their digit bytes plain.
      {"\u00A0", "%810%842"},
      {"😀", "%949%FC6"},
  };
  for (const Case& c : cases) EXPECT_EQ(search_key(c.name), c.key) << c.name;
}

TEST(SearchKey, SearchUrlHasTheFixedSubmitParameter) {
  EXPECT_EQ(search_url("a b"),
            url + "/modules/article/search.php?searchtype=articlename&searchkey=a%20b&submit=%CB%D1%CB%F7");
}

TEST(ResultRow, TokensSplitAtTheRowWhiteSpaceOnly) {
  using Tokens = std::vector<std::string>;
  // The plain space inside 斗破 苍穹 is removed without splitting, whereas the line feed and U+3000
  // end a token.
  EXPECT_EQ(row_tokens("\n  斗破 苍穹\n\t天蚕\u3000土豆  \n"), (Tokens{"斗破苍穹", "天蚕", "土豆"}));
  EXPECT_EQ(row_tokens("a\x1Fz\u0085b\u00A0c\u2000d\u202Fe\u205Ff"), (Tokens{"a", "z", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(row_tokens("a\u200Bb\uFEFFc"), (Tokens{"a\u200Bb\uFEFFc"}));
  EXPECT_EQ(row_tokens(" \n "), Tokens{});
}

TEST(ResultRow, BookPathsMatchLettersOfShuThenDigitsOfAnyScript) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(book_paths("<a href=\"/shu/12345/\">"), (Paths{"/shu/12345"}));
  EXPECT_EQ(book_paths("/shu/１２/ and hush/7 s8"), (Paths{"/shu/１２", "hush/7", "s8"}));
  // Capitals and other letters break the run before the digits, so /SHU/1 leaves only /1. In
  // shu/x9 nothing matches, because the x cuts the 9 off from its run.
  EXPECT_EQ(book_paths("/SHU/1 /book/2 shu/x9"), (Paths{"/1", "/2"}));
  EXPECT_EQ(book_paths("no digits /shu/"), Paths{});
}

TEST(ResultRow, KeepsTitleAuthorAndWordsThenThePath) {
  html::Document page = html::Document::parse(
      html::text_source("<table class=\"grid\"><tr><th>h</th></tr>\n<tr>\n<td><a href=\"/shu/77/\">书 名</a></td>\n"
      "<td><a href=\"/shu/77/9.html\">第九章 结局</a></td>\n<td>作者</td>\n<td>\t99K</td>\n<td>19-12-20</td>"
      "\n<td>完成</td>\n</tr></table>"));
  std::vector<html::Node> rows = page.find_by_class("table", "grid")->find_all("tr");
  ASSERT_EQ(rows.size(), 2u);
  // Of the row's six tokens the first, third and fourth are kept; the chapter, date and status are
  // dropped. Both links contain /shu/77, yet it is listed once.
  EXPECT_EQ(row_record(rows[1]).fields, (Fields{"书名", "作者", "99K", "/shu/77"}));
}

TEST(ResultRow, AFiveTokenRowKeepsItsSecondAndThird) {
  html::Document grid = html::Document::parse(
      html::text_source("<table class=\"grid\"><tr></tr><tr>\n<td>a</td>\n<td>b</td>\n<td>c</td>\n<td>d</td>\n<td>e /shu/5</td></tr></table>"));
  std::vector<html::Node> rows = grid.find_by_class("table", "grid")->find_all("tr");
  // The last cell is one token, e/shu/5, as its space is dropped. With five tokens the first one
  // and the path are left out.
  EXPECT_EQ(row_record(rows[1]).fields, (Fields{"b", "c"}));
}

TEST(SingleBook, ReadsTheInfoBlock) {
  html::Document page = html::Document::parse(
      html::text_source("<div id=\"info\">\n<h1>斗破 苍穹<br />/ 天蚕土豆</h1>\n<p>状态 <a href=\"/\">书架</a> <a href=\"/txt/123\">下载</a></p></div>"));
  EXPECT_EQ(single_book_record(*page.find_by_id("div", "info")).fields,
            (Fields{"斗破苍穹", "天蚕土豆", "字数不详", "/shu/123"}));
}

TEST(SingleBook, RemovesSeparatorsFromAHugeTitleAndAuthor) {
  std::string spaced, slashed;
  for (int i = 0; i < 300'000; ++i) {
    spaced += "  ";
    slashed += "/ / ";
  }
  html::Document page = html::Document::parse(html::text_source("<div id=\"info\">\n<h1>斗" + spaced + "破<br />/" + slashed +
                                              "天/ /  蚕</h1>\n<p>x <a href=\"/\">a</a> <a href=\"/txt/9\">b</a></p></div>"));
  // Each slash followed by a space is removed in one pass from the left. The author's first slash
  // is followed by another slash, so it stays, and the 600,000 pairs after it go. In "天/ /  蚕" two
  // pairs go and one space is left over.
  EXPECT_EQ(single_book_record(*page.find_by_id("div", "info")).fields, (Fields{"斗破", "/天 蚕", "字数不详", "/shu/9"}));
}

// The answer keeps what the whole tree's finders would find first, and no
// more: a page of many "last" links holds one of them.
TEST(SearchAnswer, KeepsTheFirstLastLinkAndInfoBlockOnly) {
  std::string links;
  for (int i = 0; i < 80'000; ++i) links += "<a class=last href=/p" + std::to_string(i) + ">" + std::to_string(i) + "</a>";
  const std::string pages[] = {
      "<html><body><div class=x><a class=last href=/p7>7</a></div>" + links + "</body></html>",
      "<html><body><div id=info><h1>书名<br/>/ 作者</h1><a class=last>2</a></div><div id=info>二</div>" + links +
          "</body></html>",
      "<html><body><p>无</p></body></html>",
  };
  // What find_books looks for: the "last" link and the info block, "-" when missing.
  const auto finds = [](const html::Document& doc) {
    std::vector<std::string> out;
    for (const std::optional<html::Node>& found : {doc.find_by_class("a", "last"), doc.find_by_id("div", "info")})
      out.push_back(found ? found->markup() : "-");
    return out;
  };
  for (const std::string& page : pages) {
    const html::Document answer = search_answer(html::text_source(page));
    EXPECT_EQ(finds(answer), finds(html::Document::parse(html::text_source(page))));
    size_t links_kept = 0;
    for (const html::Node& top : answer.children()) links_kept += top.find_all("a").size();
    // The bound is two because the second page's "last" link lies inside its info block, which
    // leaves room for a copy there and one by itself.
    EXPECT_LE(links_kept, 2u);
  }
}

}  // namespace
}  // namespace site
