#include "html/stretch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "html/document.h"
#include "html/page_memory.h"
#include "runtime/arena.h"
#include "runtime/failure.h"

namespace {

constexpr std::string_view open = "<div id=\"content\">";
constexpr std::string_view close = "</div>";

// The stretch as the whole tree gives it: top-level node 1's markup, from its
// first `open` through the first `close` after it.
std::optional<std::string> whole_tree_stretch(const std::string& page) {
  const html::Document doc = html::Document::parse(html::text_source(page));
  const std::vector<html::Node> top = doc.children();
  if (top.size() < 2) return std::nullopt;
  const std::string markup = top[1].markup();
  const size_t from = markup.find(open);
  if (from == std::string::npos) return std::nullopt;
  const size_t to = markup.find(close, from + open.size());
  if (to == std::string::npos) return std::nullopt;
  return markup.substr(from, to + close.size() - from);
}

std::optional<std::string> read(const std::string& page) {
  return html::read_stretch(html::text_source(page), 1, open, close);
}

TEST(HtmlStretch, IsWhatTheWholeTreeWritesOfTheNode) {
  const std::string block = "<div id=\"content\">甲<br />\n<br />乙 &amp; <b>丙</b></div>";
  const std::string pages[] = {
      "<!DOCTYPE html><html><body>" + block + "<p>after</p></body></html>",
      // White space after elements and comments, kept or dropped as libxml2 decides from the nodes before it.
      "<!DOCTYPE html><html><body>\n<div>\n <b>x</b> <!--c--> <!--d--> <i>y</i>\n</div>\n" + block + "</body></html>",
      "<!DOCTYPE html>\n<html>\n<head> <title>t</title> </head>\n<body>\n<p> <b>1</b> </p> \n" + block + "</body></html>",
      // Text runs that grow over several pieces, and a block written over several of them.
      "<!DOCTYPE html><html><body><p>" + std::string(30000, 'x') + "</p><div id=\"content\">" +
          std::string(20000, 'y') + "<br>" + std::string(20000, 'z') + "</div></body></html>",
      // The stop pair in script text, a comment, a processing instruction, an attribute.
      "<!DOCTYPE html><html><script>var s = '<div id=\"content\">脚本</div>';</script>" + block + "</html>",
      "<!DOCTYPE html><html><body><!-- <div id=\"content\">注释</div> -->" + block + "</body></html>",
      "<!DOCTYPE html><html><body><?x <div id=\"content\" ?>?>" + block + "</body></html>",
      "<!DOCTYPE html><html><body><p title='<div id=\"content\">'>p</p>" + block + "</body></html>",
      // The block's end inside a comment or a nested division.
      "<!DOCTYPE html><html><div id=\"content\">甲<!-- </div> -->乙</div></html>",
      "<!DOCTYPE html><html><div id=\"content\">甲<div>内</div>外</div></html>",
      // Void elements with and without children, and an element that is void only to the writer.
      "<!DOCTYPE html><html><div id=\"content\"><br><img src=a><source>s</source><embed><wbr>w</div></html>",
      // No block, an unfinished one, a block with other attributes.
      "<!DOCTYPE html><html><body><p>none</p></body></html>",
      "<!DOCTYPE html><html><body><div id=\"content\">甲",
      "<!DOCTYPE html><html><div id=\"content\" class=\"x\">甲</div></html>",
      // The nodes before the root: comments before the doctype, none, two, a doctype met later.
      "<!--a--><!DOCTYPE html><html>" + block + "</html>",
      "<!--a--><!--b--><!DOCTYPE html><html>" + block + "</html><!--" + block + "-->",
      "<!--a--><!--" + block + "--><!DOCTYPE html><html>" + block + "</html>",
      "<?pi " + block + "?><!DOCTYPE html><html></html>",
      "<html>" + block + "</html>",
      "<html>" + block + "</html><!--z-->",
      "<html><p>x</p></html><!--" + block + "-->",
      "<html>" + block + "</html><!DOCTYPE late>",
      "<!DOCTYPE a><html>" + block + "</html><!DOCTYPE b>",
      "<!--a--><!DOCTYPE a SYSTEM \"" + block + "\"><html></html><!DOCTYPE b>",
      // Elements after the root's end: libxml2 puts them into the first root, or after it.
      "<html><p>x</p></html><div id=\"content\">后</div>",
      "<!DOCTYPE html><html><p>x</p></html><div id=\"content\">后</div>",
      "<!--a--><html><p>x</p></html><div id=\"content\">后</div>",
      // A start tag the page's end cuts short, a nesting closed early.
      "<!DOCTYPE html><html><div id=\"content\">甲<a href=\"/x",
      "<!DOCTYPE html><html><div id=\"content\"><table><tr><td>格</div></td></tr></table></html>",
      "",
      " ",
  };
  size_t found = 0;
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(0, 120));
    const std::optional<std::string> expected = whole_tree_stretch(page);
    EXPECT_EQ(read(page), expected);
    found += expected.has_value();
  }
  EXPECT_GT(found, std::size(pages) / 2);
}

// A block of plain text and line breaks, which the reader takes from the
// page's text itself, and blocks that only look plain, which libxml2 reads.
TEST(HtmlStretch, ABlockReadFromThePageTextIsWhatTheWholeTreeWritesOfIt) {
  const std::string blocks[] = {
      "\r\n&nbsp;&nbsp;&nbsp;&nbsp;甲乙，丙。<br />\r\n<br />\r\n&nbsp;&nbsp;丁\t戊<br/>\n<br>\r己",
      "", "\r\n", "<br />", "&nbsp;", "a > b", "a &amp; b", "&nbsp", "&NBSP;", "&nbsp;&", "<br", "<BR>",
      "<br/ >", "<br class=x>", "<br></br>", "甲</DIV>乙", "甲<p>乙</p>丙", "甲<!-- c -->乙", "a\x01b", "a\x7F",
      "a\x00b", "\u0085", "\u00A0\u00FF", "\uFFFD\uFFFE", "\uFFFF", "\U0001F600\U0010FFFF", "\xE4\xB8",
      "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", std::string(40000, 'x') + "<br />",
      std::string(600 * 1024, 'y'),
  };
  std::vector<std::string> pages;
  for (const std::string& block : blocks) {
    for (const std::string_view start : {"<div id=\"content\">", "<div id='content' >", "<div  id=content>"}) {
      pages.push_back("<!DOCTYPE html><html><body><div class=\"x\">前</div>" + std::string(start) + block +
                      "</div><p>后</p></body></html>");
    }
    pages.push_back("<!DOCTYPE html><html><body><div id=\"content\">" + block);  // the page ends in it
  }
  // The page's text ahead of the parser is looked at in growing parts: blocks
  // whose parts end inside a character, a reference, a line break or the end tag.
  for (size_t bytes = 16 * 1024 - 48; bytes < 16 * 1024 + 16; ++bytes) {
    pages.push_back("<!DOCTYPE html><html><body><div id=\"content\">" + std::string(bytes, 'z') +
                    "甲&nbsp;<br />乙</div></body></html>");
  }
  pages.push_back("<!DOCTYPE html><html><body><div id=\"content\"/>甲</div></body></html>");
  pages.push_back("<html><body><div id=\"content\">甲<br />乙</div></body></html><!DOCTYPE late>");
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(0, 160));
    EXPECT_EQ(read(page), whole_tree_stretch(page));
  }
}

// The memory a page takes while it is read: what its page memory has in use
// after the read, at the page's end, when nothing more was given back.
size_t memory_after_reading(const std::string& page) {
  html::PageMemory memory;
  const html::PageMemory::Scope scope(memory);
  EXPECT_TRUE(read(page));
  return arena::current()->in_use();
}

std::string page_with_before_block(const std::string& before) {
  return "<!DOCTYPE html><html><body>" + before + "<div id=\"content\">甲</div></body></html>";
}

std::string repeated(std::string_view piece, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

TEST(HtmlStretch, APageOfManyElementsTakesNoMoreMemoryThanAShortOne) {
  const size_t short_page = memory_after_reading(page_with_before_block("<p>x</p>"));
  for (const char* piece : {"<i></i>\n", "<p>\n", "<b>x</b> <!---->\n", "<span class=s>s</span>\n"}) {
    SCOPED_TRACE(piece);
    EXPECT_LT(memory_after_reading(page_with_before_block(repeated(piece, 4 << 20))), short_page + (64 << 10));
  }
}

TEST(HtmlStretch, APageThatNeedsTooMuchMemoryIsRefusedAndTheNextIsRead) {
  html::PageMemory memory;
  const std::string pages[] = {
      page_with_before_block(repeated("<i></i>", 10 << 20)),  // libxml2 keeps a page of tags in its input
      page_with_before_block("<p>" + std::string(9 << 20, 'x') + "</p>"),
      "<!DOCTYPE html><html><div id=\"content\">" + repeated("&amp;", 10 << 20) + "</div></html>",
  };
  for (const std::string& page : pages) {
    const html::PageMemory::Scope scope(memory);
    try {
      read(page);
      ADD_FAILURE() << "read whole: " << page.substr(0, 60);
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), "页面所需内存超过 8 MB,不予解析");
    }
  }
  const html::PageMemory::Scope scope(memory);
  EXPECT_EQ(read(page_with_before_block("<p>x</p>")), "<div id=\"content\">甲</div>");
}

}  // namespace
