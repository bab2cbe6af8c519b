/*
 * Checks how a chapter's text is cut from its page. chapter_text takes the first content division
 * whose opening tag matches exactly, ends it at the next closing tag, removes the line-break tags
 * and drops a lead-in whose length depends on the chapter name. The second test feeds it the piece
 * that html::read_stretch returns and wants the same result as from the whole node's markup.
 */
#include <gtest/gtest.h>

#include "site/chapter_page.h"
#include "text/utf8.h"
#include "html/document.h"
#include "html/source.h"
#include "html/stretch.h"

namespace site {
namespace {

// 53 + L + 4 characters of lead-in, counted in characters.
std::string lead(const std::string& name) { return std::string(53, 'x') + name + "\r\n\r\n"; }

TEST(ChapterText, CutsTheContentBlock) {
  // Six characters, so 53 + 6 + 4 = 63 are dropped from a block. A shorter block gives an empty
  // text; one that is missing, unclosed or opened with other attributes gives nullopt.
  const std::string name = "第一章 开始";
  struct Case {
    std::string markup;
    std::optional<std::string> text;
  } cases[] = {
      {"<html><div id=\"content\">" + lead(name) + "甲<br/>\n<br/>\n乙</div></html>", "甲\n\n乙"},
      // The shortest stretch: the first closing tag after the opening one ends it.
      {"<div id=\"content\">" + lead(name) + "甲<div>内</div>外</div>", "甲<div>内"},
      // Only the first content division counts.
      {"<div id=\"content\">" + lead(name) + "一</div><div id=\"content\">" + lead(name) + "二</div>", "一"},
      // Lead-in counted in characters, not bytes: Chinese padding.
      {"<div id=\"content\">" + utf8::encode(std::u32string(53, U'字')) + name + "1234正文</div>", "正文"},
      // Line breaks are removed before counting.
      {"<div id=\"content\"><br/>" + lead(name) + "<br/>正文</div>", "正文"},
      // Too short: nothing remains.
      {"<div id=\"content\">short</div>", ""},
      {"<div id=\"content\" class=\"x\">" + lead(name) + "甲</div>", std::nullopt},
      {"<div class=\"x\" id=\"content\">" + lead(name) + "甲</div>", std::nullopt},
      {"<div id=\"content\">" + lead(name) + "no closing tag", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chapter_text(c.markup, name), c.text) << c.markup;
}

TEST(ChapterText, TheStretchReadGivesTheSameTextAsTheWholeMarkup) {
  const std::string name = "章";
  // 53 + 1 + 4 = 58 characters, exactly the lead-in for this one-character name.
  const std::string pad = std::string(53, 'x') + name + "1234";
  const std::string pages[] = {
      "<html><body><div id=\"content\">" + pad + "甲<br />乙</div><div>后</div></body></html>",
      "<html><script>var s = '<div id=\"content\">" + pad + "脚本</div>';</script><div id=\"content\">" + pad +
          "正文</div></html>",
      "<html><div id=\"content\">" + pad + "<p>段<b>粗</b></p>尾</div></html>",
      "<html><div id=\"content\" class=\"x\">" + pad + "无</div><p>no block</p></html>",
      "<html><div id=\"content\">" + pad + "<!-- </div> -->注释后</div></html>",
  };
  for (const std::string& page : pages) {
    const std::string whole = html::Document::parse(html::text_source(page)).children().at(0).markup();
    // The index must match the at(0) above, or the two sides would compare different nodes.
    const std::optional<std::string> stretch =
        html::read_stretch(html::text_source(page), 0, "<div id=\"content\">", "</div>");
    // A page without a stretch must be one where the whole markup gives no text either.
    EXPECT_EQ(stretch ? chapter_text(*stretch, name) : std::nullopt, chapter_text(whole, name)) << page;
  }
}

}  // namespace
}  // namespace site
