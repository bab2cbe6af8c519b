/*
 * Checks the two ways characters are made visible as backslash escapes. One appends the escape of
 * the character it is given: a letter for tab, LF and CR, else two, four or eight hex digits by
 * its size. The other walks a text and escapes just the control characters, keeping tabs.
 */
#include "text/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(Escape, ShowsEachCharacterInItsEscape) {
  struct Case {
    char32_t c;
    const char* shown;
  } cases[] = {
      {U'\t', "\\t"}, {U'\n', "\\n"}, {U'\r', "\\r"}, {0x00, "\\x00"}, {0x1B, "\\x1b"}, {0x7F, "\\x7f"},
      {0x9B, "\\x9b"}, {0xA0, "\\xa0"}, {0x200B, "\\u200b"}, {0xFEFF, "\\ufeff"}, {0xF0000, "\\U000f0000"},
  };
  for (const Case& c : cases) {
    // Starting from "a" shows that the escape is added after what out holds.
    std::string out = "a";
    escape::append(out, c.c);
    EXPECT_EQ(out, std::string("a") + c.shown) << c.shown;
  }
}

// What a terminal acts on is shown as escapes; every other byte, and bytes that
// are not UTF-8, stay as they are.
TEST(Escape, ControlsAreShownAndEverythingElseKept) {
  // The bytes C2 9B are U+009B and get escaped, but a lone 9B is broken UTF-8 and stays.
  struct Case {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {""sv, ""sv},
      {"第1章 标题\t⭐ é"sv, "第1章 标题\t⭐ é"sv},
      {"\x1b]0;x\x07\x1b[2J"sv, "\\x1b]0;x\\x07\\x1b[2J"sv},
      {"a\r\nb\rc\n"sv, "a\\r\\nb\\rc\\n"sv},
      {"\x00\x01\x1f\x7f"sv, "\\x00\\x01\\x1f\\x7f"sv},
      {"\u0080\u009b31m\u009f"sv, "\\x80\\x9b31m\\x9f"sv},
      {"\u00a0\u00bf\u0100\u200b\u2028\u202e"sv, "\u00a0\u00bf\u0100\u200b\u2028\u202e"sv},
      {"\xc2\x9b"sv, "\\x9b"sv},
      {"\xc2"sv, "\xc2"sv},
      {"\xc2\x1b"sv, "\xc2\\x1b"sv},
      {"\x9b\xff\xe4\xb8"sv, "\x9b\xff\xe4\xb8"sv},
  };
  for (const Case& c : cases) EXPECT_EQ(escape::controls(c.text), c.shown) << c.shown;
}

}  // namespace
