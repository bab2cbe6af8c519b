/*
 * Parses pages written as string literals and compares the nodes with what they write back:
 * markup, text, attributes and order. A page goes through text_source into a Document, and a node
 * is then picked by tag, class or id. The partial readings and the parse in page memory are held
 * against a plain whole parse of the same page, so that parse is the reference the later tests
 * rest on. A page that must be refused is expected to throw Failure.
 */
#include "html/document.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "html/node.h"
#include "html/page_memory.h"
#include "runtime/failure.h"
#include "text/utf8.h"

namespace {

// The first element with this tag in the document, the root element included.
std::optional<html::Node> first(const html::Document& doc, std::string_view tag) {
  // The top node is tested before find_all because find_all gives what lies below a node and not
  // the node itself. Top nodes come in page order, so the first hit is also the first in the
  // document.
  for (const html::Node& top : doc.children()) {
    if (top.name() == tag) return top;
    auto below = top.find_all(tag);
    if (!below.empty()) return below.front();
  }
  return std::nullopt;
}

// Text and comment nodes give their bare content here, so a "c" in an expected list may stand for
// either kind; a test that cares must ask the node, as with is_text().
std::vector<std::string> markups(const std::vector<html::Node>& nodes) {
  std::vector<std::string> out;
  for (const html::Node& n : nodes) out.push_back(n.markup());
  return out;
}

// One row of the writer table. `what` is both the label in failure output and the source of the
// test's name, so it must stay distinct from the others even after its punctuation is replaced.
struct WriterCase {
  const char* what;
  const char* page;
  const char* tag;  // the element whose markup is checked...
  int child;        // ...or, when 0 or more, its child at this index
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WriterCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.what; }

class HtmlWriter : public testing::TestWithParam<WriterCase> {};

// Runs one row: the first element with the row's tag is found and either it or one of its children
// is written out. A tag that is not in the parsed page stops the case at the assertion, before the
// empty optional is used.
TEST_P(HtmlWriter, WritesNode) {
  const WriterCase& c = GetParam();
  html::Document doc = html::Document::parse(html::text_source(c.page));
  auto element = first(doc, c.tag);
  ASSERT_TRUE(element) << c.tag;
  // Any negative index means the element itself; the table uses -1.
  if (c.child < 0) {
    EXPECT_EQ(element->markup(), c.expected);
  } else {
    auto kids = element->children();
    // The index is known to be 0 or more here, so the cast cannot wrap. The assertion ends the
    // case before an index past the last child is used.
    ASSERT_LT(static_cast<size_t>(c.child), kids.size());
    EXPECT_EQ(kids[c.child].markup(), c.expected);
  }
}

// Each expected string fixes a rule of the written form. Attributes come out by name, so src
// before alt becomes alt before src. Escaping depends on what is written: inside an element's
// markup "&lt;" stays escaped, but child 0 of "<p>x &amp; &lt;y&gt;<b>z</b></p>", a text node
// written alone, gives "x & <y>".
const WriterCase kWriterCases[] = {
    {"attributes sorted by name", R"(<p id="a" class="b" data-x="c">t</p>)", "p", -1,
     R"(<p class="b" data-x="c" id="a">t</p>)"},
    {"double quote only: single quotes", R"(<p title='say "hi"'></p>)", "p", -1,
     R"(<p title='say "hi"'></p>)"},
    {"single quote only: double quotes", R"(<p title="it's"></p>)", "p", -1,
     R"(<p title="it's"></p>)"},
    {"both quotes: &quot;", R"(<p title="it's &quot;x&quot;"></p>)", "p", -1,
     R"(<p title="it's &quot;x&quot;"></p>)"},
    {"class words collapsed", "<p class=\"  a\t b\n\nc \">x</p>", "p", -1,
     R"(<p class="a b c">x</p>)"},
    {"rel on a collapsed, title kept", R"(<a rel=" x  y " title=" x  y ">z</a>)", "a", -1,
     R"(<a rel="x y" title=" x  y ">z</a>)"},
    {"for on output only", R"(<label for=" a  b"></label><output for=" a  b"></output>)",
     "body", -1, R"(<body><label for=" a  b"></label><output for="a b"></output></body>)"},
    {"attribute without value", "<input disabled>", "input", -1, R"(<input disabled=""/>)"},
    {"void with spaced slash", "<p>a<br />b</p>", "p", -1, "<p>a<br/>b</p>"},
    {"void with attributes", R"(<img src="y" alt="x">)", "img", -1,
     R"(<img alt="x" src="y"/>)"},
    {"empty non-void element", "<div></div>", "div", -1, "<div></div>"},
    {"upper-case tags written lower", "<DIV CLASS=x><SPAN>a</SPAN></DIV>", "div", -1,
     R"(<div class="x"><span>a</span></div>)"},
    {"entities resolved, three re-escaped", "<p>a&nbsp;b &amp;lt; &lt;i&gt; &quot;</p>", "p",
     -1, "<p>a\u00a0b &amp;lt; &lt;i&gt; \"</p>"},
    {"attribute references resolved", R"(<a title="&lt;&amp;&gt;&#65;&nbsp;">x</a>)", "a", -1,
     "<a title=\"&lt;&amp;&gt;A\u00a0\">x</a>"},
    {"script raw", "<script>if (a < b && c > d) x();</script>", "script", -1,
     "<script>if (a < b && c > d) x();</script>"},
    {"style raw", "<style>p > a { content: \"&\"; }</style>", "style", -1,
     "<style>p > a { content: \"&\"; }</style>"},
    {"comment in element", "<p>a<!-- c <b> --></p>", "p", -1, "<p>a<!-- c <b> --></p>"},
    {"bare text of a text node", "<p>x &amp; &lt;y&gt;<b>z</b></p>", "p", 0, "x & <y>"},
    {"bare text of a comment", "<p><!-- a & b --></p>", "p", 0, " a & b "},
    {"Chinese text unchanged", "<p title=\"章节\">第一章 天地</p>", "p", -1,
     "<p title=\"章节\">第一章 天地</p>"},
    {"line ends kept", "<p>a\r\nb\rc</p>", "p", 0, "a\r\nb\rc"},
    {"no white space added", "<ul>\n  <li>a</li>\n</ul>", "ul", -1,
     "<ul>\n  <li>a</li>\n</ul>"},
};

INSTANTIATE_TEST_SUITE_P(Html, HtmlWriter, testing::ValuesIn(kWriterCases),
                         [](const testing::TestParamInfo<WriterCase>& info) {
                           // GoogleTest test names should hold just ASCII letters, digits and
                           // underscores, and two equal names are an error. "both quotes: &quot;"
                           // becomes "both_quotes___quot_". The cast is needed because isalnum is
                           // undefined for a negative char.
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// The line ends between top-level nodes do not appear as text nodes: the page with two comments, a
// doctype and a root gives four entries. A doctype written in lower case comes back as "<!DOCTYPE
// html>".
TEST(HtmlDocument, TopLevelNodesInPageOrder) {
  struct Case {
    const char* page;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"<html><body>x</body></html>", {"<html><body>x</body></html>"}},
      {"<!DOCTYPE html>\n<html><body></body></html>",
       {"<!DOCTYPE html>", "<html><body></body></html>"}},
      {"<!-- a -->\n<!doctype html>\n<html><body></body></html>\n<!-- z -->",
       {" a ", "<!DOCTYPE html>", "<html><body></body></html>", " z "}},
      {"<!--a--><?php x ?><!DOCTYPE html><html></html>",
       {"a", "<?php x ?>", "<!DOCTYPE html>", "<html></html>"}},
      {R"(<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01//EN" "http://www.w3.org/TR/html4/strict.dtd"><html></html>)",
       {R"(<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01//EN" "http://www.w3.org/TR/html4/strict.dtd">)",
        "<html></html>"}},
  };
  for (const Case& c : cases) {
    html::Document doc = html::Document::parse(html::text_source(c.page));
    EXPECT_EQ(markups(doc.children()), c.expected) << c.page;
  }
}

// The walk must step from a comment onto the doctype and from there onto the root element, so both
// links around the doctype are checked.
TEST(HtmlDocument, NextInDocumentFollowsPageOrderAcrossDoctype) {
  html::Document doc = html::Document::parse(html::text_source("<!--a--><!DOCTYPE html><html></html>"));
  auto kids = doc.children();
  ASSERT_EQ(kids.size(), 3u);
  auto after_comment = kids[0].next_in_document();
  ASSERT_TRUE(after_comment);
  EXPECT_EQ(after_comment->markup(), "<!DOCTYPE html>");
  auto after_doctype = after_comment->next_in_document();
  ASSERT_TRUE(after_doctype);
  EXPECT_EQ(after_doctype->name(), "html");
}

// Code that picks children by index must count white space: here the paragraph is child 1, not
// child 0, because the line end and space before it form a text node.
TEST(HtmlNode, ChildrenCountWhiteSpaceTextAndComments) {
  html::Document doc = html::Document::parse(html::text_source("<div>\n <p>a</p> <!--c-->\n</div>"));
  auto div = first(doc, "div");
  ASSERT_TRUE(div);
  EXPECT_EQ(markups(div->children()),
            (std::vector<std::string>{"\n ", "<p>a</p>", " ", "c", "\n"}));
  EXPECT_TRUE(div->children()[0].is_text());
}

// Character references do not split a run. "a&amp;b&nbsp;c&#20013;" holds three of them and still
// arrives as one text node; only the <br> starts a new one.
TEST(HtmlNode, TextRunBetweenTagsIsOneNode) {
  html::Document doc = html::Document::parse(html::text_source("<p>a&amp;b&nbsp;c&#20013;<br>d&lt;</p>"));
  auto p = first(doc, "p");
  ASSERT_TRUE(p);
  EXPECT_EQ(markups(p->children()),
            (std::vector<std::string>{"a&b\u00a0c中", "<br/>", "d<"}));
}

// Checks the preorder walk step by step: first child if there is one, else the next sibling, else
// the next sibling of the nearest ancestor that has one.
TEST(HtmlNode, NextInDocument) {
  html::Document doc =
      html::Document::parse(html::text_source("<div><p>a<b>b</b></p><i>c</i></div><span>d</span>"));
  auto b = first(doc, "b");
  auto i = first(doc, "i");
  auto span = first(doc, "span");
  ASSERT_TRUE(b && i && span);

  // <p> has a following sibling too, but its child comes first, so the step goes down to the text
  // "a".
  auto into_child = first(doc, "p")->next_in_document();
  ASSERT_TRUE(into_child);
  EXPECT_EQ(into_child->markup(), "a");
  auto to_sibling = into_child->next_in_document();
  ASSERT_TRUE(to_sibling);
  EXPECT_EQ(*to_sibling, *b);

  // From the text inside <b>: no sibling, and <b> has none; <p>'s sibling <i> follows.
  auto up = b->children()[0].next_in_document();
  ASSERT_TRUE(up);
  EXPECT_EQ(*up, *i);

  // From the text "c" the climb takes two levels: <i> is the last child of <div>, so the next node
  // is the <span> after the <div>.
  auto up_two = i->children()[0].next_in_document();
  ASSERT_TRUE(up_two);
  EXPECT_EQ(*up_two, *span);

  // The text "d" is the last node of the page. No ancestor has a following sibling, so the result
  // is empty rather than a return to the start.
  EXPECT_FALSE(span->children()[0].next_in_document());
}

// The outer div is not in its own result. The nested b comes between a and c, which shows order by
// start tag and not by depth.
TEST(HtmlNode, FindAllAtAnyDepthInDocumentOrder) {
  html::Document doc = html::Document::parse(
      html::text_source("<div id=o><div id=a><div id=b></div></div><p><div id=c></div></p></div>"));
  auto outer = doc.find_by_id("div", "o");
  ASSERT_TRUE(outer);
  std::vector<std::string> ids;
  // The attribute is dereferenced unchecked because each div in this page has an id.
  for (const html::Node& n : outer->find_all("div")) ids.push_back(*n.attribute("id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
}

// The pieces are joined with nothing between them: "a" and "b" around the dropped comment, then "
// c", then the raw script text "d<e", which makes "ab cd<e".
TEST(HtmlNode, TextSkipsCommentsKeepsScript) {
  html::Document doc =
      html::Document::parse(html::text_source("<div>a<!--no-->b<p> c</p><script>d<e</script></div>"));
  auto div = first(doc, "div");
  ASSERT_TRUE(div);
  EXPECT_EQ(div->text(), "ab cd<e");
}

// A present attribute without a value gives an empty string, and an absent one gives no value at
// all. Callers can tell the two apart, so neither may be turned into the other.
TEST(HtmlNode, Attribute) {
  html::Document doc = html::Document::parse(html::text_source(R"(<a href="/x?a=1&amp;b=2" hidden>y</a>)"));
  auto a = first(doc, "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->attribute("href"), "/x?a=1&b=2");
  EXPECT_EQ(a->attribute("hidden"), "");
  EXPECT_FALSE(a->attribute("title"));
}

// The page sets a trap for each part of the match: "contentx" holds the word only as a prefix, the
// <p> has the class but the wrong tag, and the div with text 3 matches but comes later. What is
// left is "2", whose class is the middle word of three.
TEST(HtmlDocument, FindByClassAndId) {
  html::Document doc = html::Document::parse(
      html::text_source(R"(<div class="contentx">0</div><p class="content">1</p>)"
      R"(<div class="box  content main" id="c">2</div><div class="content">3</div>)"));
  auto by_class = doc.find_by_class("div", "content");
  ASSERT_TRUE(by_class);
  EXPECT_EQ(by_class->text(), "2");
  EXPECT_FALSE(doc.find_by_class("span", "content"));

  auto by_id = doc.find_by_id("div", "c");
  ASSERT_TRUE(by_id);
  EXPECT_EQ(by_id->text(), "2");
  EXPECT_FALSE(doc.find_by_id("p", "c"));
}

// The identifiers are not compared with the page, since the rule under test is just that the
// written doctype is valid UTF-8.
TEST(HtmlDocument, DoctypeWithNonAsciiSystemIdIsWrittenAsValidUtf8) {
  for (const char* page : {"<!DOCTYPE html SYSTEM \"a中\"><html></html>",
                           "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\" \"/书/中文.dtd\"><html></html>"}) {
    const html::Document doc = html::Document::parse(html::text_source(page));
    const std::vector<html::Node> top = doc.children();
    ASSERT_FALSE(top.empty()) << page;
    EXPECT_TRUE(utf8::is_valid(top[0].markup())) << page;
  }
}

// The source is already UTF-8, so following either meta declaration would decode the Chinese text
// with the wrong table and garble it.
TEST(HtmlDocument, CharsetInPageDoesNotChangeDecoding) {
  html::Document doc = html::Document::parse(
      html::text_source("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
      "<meta charset=\"gbk\"></head><body><p>第一章 天地玄黄</p></body></html>"));
  auto p = first(doc, "p");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->text(), "第一章 天地玄黄");
}

// Such pages must parse without a Failure and answer searches with nothing found. The markup is
// written and thrown away: the call itself must get through on whatever nodes the parser made.
TEST(HtmlDocument, EmptyOrJunkInputGivesUsableDocument) {
  for (const char* page : {"", " ", "\n\t", "<", "</>", "<!--"}) {
    html::Document doc = html::Document::parse(html::text_source(page));
    EXPECT_FALSE(doc.find_by_class("div", "x")) << page;
    EXPECT_FALSE(doc.find_by_id("div", "x")) << page;
    for (const html::Node& n : doc.children()) n.markup();
  }
  EXPECT_TRUE(html::Document::parse(html::text_source("")).children().empty());
}

// A start tag with this many attributes, all of them named apart.
std::string tag_of(int attributes) {
  // The names are a0, a1 and so on, because a repeated name counts once towards the limit.
  // tag_of(2) gives "<p a0 a1>", with no end tag.
  std::string tag = "<p";
  for (int i = 0; i < attributes; ++i) tag += " a" + std::to_string(i);
  return tag + ">";
}

// A page is either refused with the exact message or read to its very end, which the closing
// "after" proves. The long comment and long attribute value pass although each is as long as the
// refused text run, and exactly 100 attributes still pass.
TEST(HtmlDocument, RefusesPagesItWouldReadOnlyInPartOrSlowly) {
  const std::string long_text(12'000'000, 'a');  // past libxml2's limit for one text run
  std::string nested;
  for (int i = 0; i < 1000; ++i) nested += "<div>";  // past its limit for nesting
  struct Case {
    std::string page;
    const char* refusal;  // nullptr: parsed
  } cases[] = {
      {"<div id=\"content\">" + long_text + "</div><p>after</p>", "页面过长或嵌套过深,无法完整解析"},
      {nested + "<p>after</p>", "页面过长或嵌套过深,无法完整解析"},
      {"<!--" + long_text + "--><p title=\"" + long_text + "\">after</p>", nullptr},
      {tag_of(100'000) + "</p>", "页面中有标签的属性多于 100 个,不予解析"},
      {tag_of(100) + "after</p>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.substr(0, 40));
    try {
      html::Document doc = html::Document::parse(html::text_source(c.page));
      // Reached when parsing did not throw, so it fails for a row that names a refusal. In the
      // other direction, an unexpected Failure is compared with "" below and so fails showing its
      // message.
      EXPECT_EQ(c.refusal, nullptr);
      const std::optional<html::Node> p = first(doc, "p");
      ASSERT_TRUE(p);
      EXPECT_EQ(p->text(), "after");
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.refusal ? c.refusal : "");
    }
  }
}

// The limit counts attributes as libxml2 reads the tag, where it reads a tag:
// not in comments (which it also ends at "--!>"), script and style text, end
// tags, doctypes and processing instructions; a name once.
TEST(HtmlDocument, RefusesATagOfTooManyAttributesWhereTheParserReadsOne) {
  // One attribute past the limit, a0 to a100. The rows use wide.substr(2), which cuts off "<p" and
  // leaves the attributes and ">" to be put behind another tag's opening.
  const std::string wide = tag_of(101);
  std::string repeated = "<p";
  for (int i = 0; i < 1000; ++i) repeated += " a";
  repeated += ">";
  // The rows pair near misses. A ">" inside a quoted value does not end the tag, so the attributes
  // after it still count. "--!>" ends a comment and exposes the wide tag, while "-- >" does not.
  // "<script/>" opens no script text, so the tag behind it is read as a tag.
  struct Case {
    std::string page;
    bool refused;
  } cases[] = {
      {wide, true},
      {tag_of(100), false},
      {repeated, false},
      {"<p title='a > b'" + wide.substr(2), true},
      {"<p a=x b=\"y\"c d='e'" + wide.substr(2), true},
      {"<!-- " + wide + " -->", false},
      {"<!-- --!>" + wide + " -->", true},
      {"<!-- -- >" + wide + " -->", false},
      {"<!-- " + wide, false},
      {"<script>if (a " + wide + ") {}</script>", false},
      {"<STYLE type=t>p " + wide + " {}</Style>", false},
      {"<script/>" + wide, true},
      {"</p " + wide.substr(2), false},
      {"<!DOCTYPE html " + wide.substr(2), false},
      {"<?xml " + wide.substr(2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.substr(0, 30));
    try {
      html::Document::parse(html::text_source(c.page));
      EXPECT_FALSE(c.refused);
    } catch (const Failure& failure) {
      EXPECT_TRUE(c.refused);
      EXPECT_STREQ(failure.what(), "页面中有标签的属性多于 100 个,不予解析");
    }
  }
}

// libxml2 would guess UTF-16 or UCS-4 from such first bytes, and read the
// UTF-8 text as garbage it cannot finish.
TEST(HtmlDocument, ReadsTheTextAsUtf8WhateverItsFirstBytes) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL bytes; as plain C strings most of these would end before their last
  // byte.
  const std::string starts[] = {"\0\0\0<"s, "<\0\0\0"s, "\0\0<\0"s, "\0<\0\0"s, "<\0?\0"s, "\0<\0?"s,
                                "\0\0<\0trm \xC2\xE8\""s};
  for (const std::string& start : starts) {
    SCOPED_TRACE(testing::PrintToString(start));
    // With the odd bytes in front, the page need only parse without a Failure; what is read from
    // it is not checked. The second parse puts them at the end, where the text before them must
    // come out whole.
    EXPECT_NO_THROW(html::Document::parse(html::text_source(start + "p>甲</p>")));
    // Before a NUL byte the page reads as it is.
    const html::Document doc = html::Document::parse(html::text_source("<p>乙</p>" + start));
    ASSERT_TRUE(first(doc, "p"));
    EXPECT_EQ(first(doc, "p")->text(), "乙");
  }
}

TEST(HtmlDocument, ParsesConcurrently) {
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, with each thread writing its own element, so
  // no lock is needed. Each page carries its thread's number, so a mix-up between parses would
  // show as a wrong digit.
  std::vector<std::string> results(8);
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&results, t] {
      for (int i = 0; i < 50; ++i) {
        html::Document doc = html::Document::parse(
            html::text_source("<!--x--><!DOCTYPE html><html><body><p class=a>" + std::to_string(t) +
            "</p></body></html>"));
        results[t] = doc.find_by_class("p", "a")->text();
      }
    });
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < results.size(); ++t) EXPECT_EQ(results[t], std::to_string(t));
}

// What the whole tree gives: the text and href of each link in the first
// chapter list block, in document order; "-" for a link without href.
std::vector<std::string> links_in_whole_tree(const std::string& page) {
  // The list is empty both when there is no block and when the block has no links, so a caller
  // that must tell these apart has to check for the block itself. A link inside another link gets
  // its own entry if the tree nests them.
  std::vector<std::string> out;
  const html::Document doc = html::Document::parse(html::text_source(page));
  if (const std::optional<html::Node> block = doc.find_by_class("dl", "zjlist")) {
    for (const html::Node& a : block->find_all("a")) out.push_back(a.text() + "|" + a.attribute("href").value_or("-"));
  }
  return out;
}

TEST(HtmlPartialReading, LinksInTheBlockComeAsTheWholeTreeGivesThem) {
  const std::string pages[] = {
      "<dl class=\"zjlist\"><dt>t</dt>\n<dd><a href=\"/1\">一 </a></dd>\n<dd><a href=\"/2\">二</a></dd></dl>",
      // Before and after the block, a second block, other classes, upper case.
      "<a href=/0>x</a><DL CLASS='big zjlist'><dd><A HREF=/1>a&amp;b</A><dd><a href=/2>c</a></DL>"
      "<dl class=zjlist><dd><a href=/3>d</a></dl><a href=/4>e</a>",
      // Links inside links, comments and script text in a link, a link without href.
      "<dl class=zjlist><dd><a href=/1>a<span>b<a href=/2>c<b>d</b></a>e</span><!--no-->f</a>"
      "<a href=/3><script>s<t</script>g</a><a>h</a><a href>i</a></dl>",
      // A block that the parser closes early, links left open.
      "<div><dl class=zjlist><dd><a href=/1>a<dd><a href=/2>b</div><a href=/3>c</a>",
      "<dl class=zjlist></dl>",
      "<p class=zjlist><a href=/1>a</a></p>",
      // A link whose start tag the page's end cuts short, in a value or after it.
      "<dl class=zjlist><dd><a href=/1>a</a><dd><a href=\"/2",
      "<dl class=zjlist><dd><a href=/1>a</a><dd><a href='/2 x",
      "<dl class=zjlist><dd><a href=/1>a</a><dd><a href=\"/2\"",
      "<dl class=zjlist><dd><a href=/1>a<b class=\"x",
  };
  bool read_any = false;
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    std::vector<std::string> read;
    // The text and href are copied into strings inside the callback, so nothing here relies on the
    // node after the callback returns.
    const bool found = html::Document::read_in_block(html::text_source(page), "dl", "zjlist", "a", [&](const html::Node& a) {
      read.push_back(a.text() + "|" + a.attribute("href").value_or("-"));
    });
    // The return value tells whether the block exists, not whether it held links: the empty dl
    // counts as found, the <p> with the same class does not.
    EXPECT_EQ(found, html::Document::parse(html::text_source(page)).find_by_class("dl", "zjlist").has_value());
    EXPECT_EQ(read, links_in_whole_tree(page));
    read_any = read_any || !read.empty();
  }
  // Guards the comparisons above, which would also hold if both ways of reading gave nothing for
  // every page.
  EXPECT_TRUE(read_any);
}

// The predicate accepts the info div but not the <h1>, the paragraphs or the plain links inside
// it, so equal markup shows that a kept element brings everything below it along.
TEST(HtmlPartialReading, KeptElementsReadAsInTheWholeTree) {
  const std::string page =
      "<!DOCTYPE html><html><body><p class=other>x</p><div id=info><h1>书名<br/>/ 作者</h1><p>1</p>"
      "<p><a href=/a>a</a> <a href=/shu/12>b</a></p></div><dl><dd><a class='last' href=/p9>9</a></dd></dl>"
      "<div id=info>second</div></body></html>";
  const html::Document kept = html::Document::parse_kept(html::text_source(page), [](const html::Node& n) {
    return (n.name() == "a" && n.has_class("last")) || (n.name() == "div" && n.attribute("id") == "info");
  });
  const html::Document whole = html::Document::parse(html::text_source(page));
  ASSERT_TRUE(kept.find_by_id("div", "info"));
  EXPECT_EQ(kept.find_by_id("div", "info")->markup(), whole.find_by_id("div", "info")->markup());
  ASSERT_TRUE(kept.find_by_class("a", "last"));
  EXPECT_EQ(kept.find_by_class("a", "last")->markup(), "<a class=\"last\" href=\"/p9\">9</a>");
  EXPECT_FALSE(kept.find_by_class("p", "other"));  // what was not asked for is gone
}

// In the first page a complete link comes before the nesting that is refused, so a partial reading
// must still fail for trouble after what it was asked for. The last check keeps no element at all
// and must throw just the same.
TEST(HtmlPartialReading, PagesAreRefusedAsTheWholeParseRefusesThem) {
  std::string nested;
  for (int i = 0; i < 1000; ++i) nested += "<div>";
  const std::string pages[] = {
      "<dl class=zjlist><dd><a href=/1>a</a>" + nested + "</dl>",
      "<dl class=zjlist><dd><a>" + std::string(12'000'000, 'a') + "</a></dl>",
  };
  for (const std::string& page : pages) {
    EXPECT_THROW(html::Document::parse(html::text_source(page)), Failure);
    EXPECT_THROW(html::Document::read_in_block(html::text_source(page), "dl", "zjlist", "a", [](const html::Node&) {}), Failure);
    EXPECT_THROW(html::Document::parse_kept(html::text_source(page), [](const html::Node&) { return false; }), Failure);
  }
}

// The whole document written out, part by part.
std::string whole_markup(const html::Document& doc) {
  // The line end after each part keeps the borders between top-level nodes visible, so text moved
  // from one to the next would change the result.
  std::string out;
  for (const html::Node& n : doc.children()) out += n.markup() + "\n";
  return out;
}

TEST(HtmlPageMemory, TreesParsedInPageMemoryReadAsOnTheHeap) {
  std::string big = "<html><body><div id=content>";
  // Its whole tree takes several chunks of page memory and stays within what a page may take.
  for (int i = 0; i < 5000; ++i) big += "<p class=\"c" + std::to_string(i % 7) + "\">第" + std::to_string(i) + "段&nbsp;</p>\n";
  const std::string pages[] = {
      "<!--a--><!DOCTYPE html><html><head><title>t</title></head><body><p id=x class=' a  b '>a&lt;b<br>c</p>"
      "<script>if (a < b) x();</script><img src=i.png alt='say \"hi\"'></body></html>",
      big + "</div></body></html>",
  };
  // Parsed here with no Scope open, so these trees are on the heap. The list is complete before
  // the workers start and they only read it.
  std::vector<std::string> expected;
  for (const std::string& page : pages) expected.push_back(whole_markup(html::Document::parse(html::text_source(page))));
  // Workers each with their own page memory, a page after another in it.
  std::vector<std::thread> threads;
  // One string for each worker. Differences are gathered there and checked after the join, so a
  // failure names the page, as in "page 1 differs; ", and no two threads write to the same string.
  std::vector<std::string> failures(4);
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      // Declared outside the loops so that six pages in turn use the same memory, small and big
      // alternating. Leftovers of one page would show in the next.
      html::PageMemory memory;
      for (int round = 0; round < 3; ++round) {
        for (size_t p = 0; p < std::size(pages); ++p) {
          // The scope must be declared before the document: locals are destroyed in reverse order,
          // so the tree is gone before the scope ends and its memory is given back for the next
          // page.
          const html::PageMemory::Scope scope(memory);
          const html::Document doc = html::Document::parse(html::text_source(pages[p]));
          if (whole_markup(doc) != expected[p]) failures[t] += "page " + std::to_string(p) + " differs; ";
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

}  // namespace
